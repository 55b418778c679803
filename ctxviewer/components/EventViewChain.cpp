// The chains of event views hooked into the runtime's log output and debug
// display. The hooks may fire on any thread: the rows are added on the GUI
// thread (posted there from other threads), the function installed before
// the views hooked in is called on the caller's thread. A view switched off
// or destroyed is unlinked wherever it is in its chain.
#include <QCoreApplication>
#include <QThread>

#include "ctxviewer/components/EventView.h"
#include "rtl/locks.h"
#include "rtl/log.h"

namespace {
constexpr long kChainWaitMs = 10000;
void eventViewLogHook(uint32_t code, const char* text);
void eventViewDbgHook(const char* text);
}  // namespace

struct EventChains {
  struct Chain {
    TEventView* head = nullptr;
    int count = 0;
    TEventView* TEventView::*next;
  };
  TCMutex mutex;
  Chain log{nullptr, 0, &TEventView::nextLog_};
  Chain dbg{nullptr, 0, &TEventView::nextDbg_};
  TCsLogOutFunc previousLog = nullptr;
  TCsDisplayFunc previousDbg = nullptr;

  static EventChains& get() {
    static EventChains chains;
    return chains;
  }

  static void link(Chain& c, TEventView* v) {
    if (c.head != v) v->*c.next = c.head;
    c.head = v;
    ++c.count;
  }
  static void unlink(Chain& c, TEventView* v) {
    for (TEventView** p = &c.head; *p; p = &((*p)->*c.next))
      if (*p == v) {
        *p = v->*c.next;
        break;
      }
    v->*c.next = nullptr;
    --c.count;
  }

  // Hooks the view in or out of a chain: the first view in installs the
  // hook, keeping the function installed before; the last one out puts that
  // function back (unless another was installed meanwhile). False when the
  // chain's lock was not obtained (nothing changed then).
  template <class Func>
  bool setHook(Chain& c, Func& previous, Func hook, Func (*get)(), Func (*set)(Func), TEventView* v, bool on,
               long waitMs) {
    TCMutexLocker guard(mutex, waitMs);
    if (!guard.locked()) return false;
    if (on) {
      link(c, v);
      if (c.count == 1) {
        const Func current = get();
        previous = current != hook ? current : nullptr;
        set(hook);
      }
    } else {
      unlink(c, v);
      if (c.count == 0 && get() == hook) {
        set(previous);
        previous = nullptr;
      }
    }
    return true;
  }
  bool setLog(TEventView* v, bool on, long waitMs) {
    return setHook<TCsLogOutFunc>(log, previousLog, &eventViewLogHook, &csGetLogOutFunc, &csSetLogOutFunc, v, on, waitMs);
  }
  bool setDbg(TEventView* v, bool on, long waitMs) {
    return setHook<TCsDisplayFunc>(dbg, previousDbg, &eventViewDbgHook, &csGetDisplayFunc, &csSetDisplayFunc, v, on,
                                   waitMs);
  }

  // On the GUI thread: each view of the chain adds the event; a hidden view
  // swallows it.
  void walk(bool logChain, uint32_t code, const QByteArray& text) {
    TCMutexLocker guard(mutex, kChainWaitMs);
    if (!guard.locked()) return;
    Chain& c = logChain ? log : dbg;
    for (TEventView* v = c.head; v; v = v->*c.next) {
      if (!v->shown_) break;
      v->addText(text.constData(), static_cast<int>(code));
    }
  }

  void deliver(bool logChain, uint32_t code, const char* text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    const QByteArray copy(text ? text : "");
    if (QThread::currentThread() == app->thread()) walk(logChain, code, copy);
    else QMetaObject::invokeMethod(app, [this, logChain, code, copy] { walk(logChain, code, copy); }, Qt::QueuedConnection);
  }
};

namespace {
void eventViewLogHook(uint32_t code, const char* text) {
  EventChains& c = EventChains::get();
  c.deliver(true, code, text);
  TCsLogOutFunc previous = nullptr;
  {
    TCMutexLocker guard(c.mutex, kChainWaitMs);
    if (guard.locked()) previous = c.previousLog;
  }
  if (previous) previous(code, text);
}

void eventViewDbgHook(const char* text) {
  EventChains& c = EventChains::get();
  c.deliver(false, 0, text);
  TCsDisplayFunc previous = nullptr;
  {
    TCMutexLocker guard(c.mutex, kChainWaitMs);
    if (guard.locked()) previous = c.previousDbg;
  }
  if (previous) previous(text);
}
}  // namespace

void TEventView::SetrtlLoggin(bool on) {
  if (on != rtlLoggin_ && EventChains::get().setLog(this, on, kChainWaitMs)) rtlLoggin_ = on;
}

void TEventView::SetrtlDbgMessaging(bool on) {
  if (on != rtlDbgMessaging_ && EventChains::get().setDbg(this, on, kChainWaitMs)) rtlDbgMessaging_ = on;
}

// Called by the destructor: waits as long as it takes, so that no link to
// the view outlives it.
void unhookEventView(TEventView* v, bool log, bool dbg) {
  if (log) EventChains::get().setLog(v, false, -1);
  if (dbg) EventChains::get().setDbg(v, false, -1);
}

TEventView* TEventView::logChainHead() {
  EventChains& c = EventChains::get();
  TCMutexLocker guard(c.mutex, kChainWaitMs);
  return c.log.head;
}

TEventView* TEventView::dbgChainHead() {
  EventChains& c = EventChains::get();
  TCMutexLocker guard(c.mutex, kChainWaitMs);
  return c.dbg.head;
}
