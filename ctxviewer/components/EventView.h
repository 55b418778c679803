// A list view showing a running log: one row per event with its time, text
// and result code. Events come from the owner (addText and its siblings) or
// from the runtime's log output and debug display, which may fire on any
// thread: rows change on the GUI thread only, events from other threads are
// posted there. Several views hooked into the runtime form a chain that
// passes each event on. Every event can also go to a text log file.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

#include "ctxviewer/components/TCAdvancedListView.h"
#include "rtl/TCString.h"

class QAction;
class QMenu;
class TCMutex;

class TEventViewerStyles : public QObject {
  Q_OBJECT
 public:
  enum Style { evSimple = 0, evNoTime, evNoCode, evAllVColumns };
  Q_ENUM(Style)
  enum RefreshMode { evProcessMessages = 0, evRepaint, evNone };
  Q_ENUM(RefreshMode)
};
using TEventViewerStyle = TEventViewerStyles::Style;
using TEventViewerRefreshMode = TEventViewerStyles::RefreshMode;

struct TCTextEventInfo {
  int code;
  const char* text;
};
struct TCDynTextEventInfo {
  time_t time;
  int code;
  const char* text;
};

class TEventView : public TCAdvancedListView {
  Q_OBJECT
  Q_PROPERTY(int EventCount READ eventCount WRITE SetEventCount)
  Q_PROPERTY(bool Direction READ direction WRITE SetDirection)
  Q_PROPERTY(bool MultyThreaded READ multyThreaded WRITE SetMultyTreaded)
  Q_PROPERTY(bool RtlDbgMessaging READ rtlDbgMessaging WRITE SetrtlDbgMessaging)
  Q_PROPERTY(bool RtlLoggin READ rtlLoggin WRITE SetrtlLoggin)
  Q_PROPERTY(int RTLDbgFilter READ rtlDbgFilter WRITE SetRTLDbgFilter)
  Q_PROPERTY(uint RTLDbgFlags READ rtlDbgFlags WRITE SetRTLDbgFlags)
  Q_PROPERTY(TEventViewerStyles::Style ViewColumns READ viewColumns WRITE SetViewColumns)
  Q_PROPERTY(bool ShowErrors MEMBER showErrors_)
  Q_PROPERTY(bool ShowEvents MEMBER showEvents_)
  Q_PROPERTY(bool ShowMesages MEMBER showMessages_)
  Q_PROPERTY(bool ColorItems MEMBER colorItems_)
  Q_PROPERTY(bool ShowDate MEMBER showDate_)
  Q_PROPERTY(TEventViewerStyles::RefreshMode RefreshMode MEMBER refreshMode_)
  Q_PROPERTY(bool NewStyePopup MEMBER newStylePopup_)

 public:
  using TFOnDbgChanged = std::function<void(QObject* sender, unsigned dbgMap, unsigned dbgOptions)>;

  explicit TEventView(QWidget* parent = nullptr);
  ~TEventView() override;

  // --- adding events (any thread)
  void addTimedTextEvent(time_t time, int code, const char* text);
  void addText(const char* text, int code);
  void addTextEvent(const TCTextEventInfo* info);
  void addDynEvent(const TCDynTextEventInfo* info);
  QString getLastErrorText() const { return lastError_; }
  QString getLastEventText() const { return lastEvent_; }

  // --- runtime hooks
  bool rtlLoggin() const { return rtlLoggin_; }
  void SetrtlLoggin(bool on);
  bool rtlDbgMessaging() const { return rtlDbgMessaging_; }
  void SetrtlDbgMessaging(bool on);
  int rtlDbgFilter() const { return dbgFilter_; }
  void SetRTLDbgFilter(int mask);
  unsigned rtlDbgFlags() const { return dbgFlags_; }
  void SetRTLDbgFlags(unsigned flags);
  // The chains, for inspection: the head view and the next view of each.
  static TEventView* logChainHead();
  static TEventView* dbgChainHead();
  TEventView* nextLogView() const { return nextLog_; }
  TEventView* nextDbgView() const { return nextDbg_; }

  // --- log file
  // The debug log folder of the runtime, the program's file name + ".dbg.txt".
  static TCString getDefDbgFileName();
  int enableLoggin(const char* fileName);
  void disableLoggin();
  bool logging() const { return logFile_ != nullptr; }
  int flushCurrentEvents();
  int saveToFile(const char* fileName);

  // --- rows
  int eventCount() const { return eventCount_; }
  void SetEventCount(int n);
  bool direction() const { return direction_; }
  void SetDirection(bool appendAtBottom);
  bool multyThreaded() const { return lock_ != nullptr; }
  void SetMultyTreaded(bool on);
  TEventViewerStyle viewColumns() const { return viewColumns_; }
  void SetViewColumns(TEventViewerStyle style);

  // --- menu
  QMenu* createDefMenu();
  QMenu* popupMenu() const { return menu_; }
  void setPopupMenu(QMenu* menu) { menu_ = menu; }
  QAction* diagnosticsItem() const { return diagItem_; }
  QAction* textLogItem() const { return textLogItem_; }
  void ClearItemClick();
  void CopyToClipboardClick();
  void EnableDebugItemClick();
  void FileDbgItemClick();

  TFOnDbgChanged OnDbgParsChanged;

 protected:
  QVariant rowStyle(int row, int role) const override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  friend struct EventChains;
  bool lock();
  void unlock();
  void addOnGuiThread(time_t time, int code, const QByteArray& text);
  void writeLogLine(time_t time, int code, const char* text);
  void refresh();

  int eventCount_ = 100;
  bool direction_ = false;
  bool rtlDbgMessaging_ = false;
  bool rtlLoggin_ = false;
  int dbgFilter_ = 0;
  unsigned dbgFlags_ = 0;
  TEventViewerStyle viewColumns_ = TEventViewerStyles::evAllVColumns;
  bool showErrors_ = true, showEvents_ = true, showMessages_ = true;
  bool colorItems_ = false, showDate_ = false;
  TEventViewerRefreshMode refreshMode_ = TEventViewerStyles::evProcessMessages;
  bool newStylePopup_ = false;
  QString lastError_, lastEvent_;
  std::unique_ptr<TCMutex> lock_;
  FILE* logFile_ = nullptr;
  TEventView* nextLog_ = nullptr;
  TEventView* nextDbg_ = nullptr;
  std::atomic<bool> shown_{false};
  QMenu* menu_ = nullptr;
  QAction* diagItem_ = nullptr;
  QAction* textLogItem_ = nullptr;
};
