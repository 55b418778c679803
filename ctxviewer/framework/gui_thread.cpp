#include "ctxviewer/framework/gui_thread.h"

#include <QtGlobal>
#include <atomic>

namespace {

// Qt's event-delivery callback, called on the delivering thread before every
// event an object receives. A widget's constructor already sends its first
// events, so a widget made off the GUI thread is caught while it is made,
// and one touched there later at its next event.
bool checkEventOnGuiThread(void** data) {
  auto* receiver = static_cast<QObject*>(data[0]);
  const QCoreApplication* app = QCoreApplication::instance();
  if (receiver != nullptr && receiver->isWidgetType() && app != nullptr &&
      QThread::currentThread() != app->thread())
    qFatal("A widget is made off the GUI thread (thread %p); widgets live on the GUI thread only",
           static_cast<void*>(QThread::currentThread()));
  return false;  // the event is delivered as usual
}

}  // namespace

void installGuiThreadCheck() {
  static std::atomic<bool> installed{false};
  if (!installed.exchange(true)) QInternal::registerCallback(QInternal::EventNotifyCallback, &checkEventOnGuiThread);
}
