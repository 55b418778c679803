/*
 * Turns events from several sources into list rows, and optionally into lines of a text file. The
 * add methods meet in addTimedTextEvent, which copies the text and, on a foreign thread, queues
 * the work to the view's own thread; addOnGuiThread then filters, trims, inserts and logs. Row
 * position stands for age, so direction_ must be consulted wherever the oldest or newest row
 * matters. The optional mutex guards row changes, and an operation that can't get it in time gives
 * up. Menu actions also steer logging: a disabled text log item pauses the file without closing
 * it.
 */
#include "ctxviewer/components/EventView.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QThread>

#include "ctxviewer/components/DbgParsDialog.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/files.h"
#include "rtl/locks.h"
#include "rtl/log.h"
#include "rtl/timeutil.h"

void unhookEventView(TEventView* v, bool log, bool dbg);

namespace {
// Limit for one wait in lock(). On a timeout the caller returns without its change, so a new event
// is then lost.
constexpr long kViewWaitMs = 3000;
// The message part of a row: 8192 bytes less the line feed, the code text
// and the terminating zero.
constexpr size_t kMaxMessageBytes = 8182;


QString codeText(uint32_t code) { return code ? QString::asprintf("%08X", code) : QString("-"); }

// Cuts a UTF-8 text to at most max bytes without splitting a character.
QByteArray cutUtf8(const QByteArray& text, size_t max) {
  if (static_cast<size_t>(text.size()) <= max) return text;
  // text[end] is the first byte to be dropped. While it is a continuation byte the cut lies inside
  // a character, so end moves back to the lead byte. With "aЯ" (61 D0 AF) and max 2, text[2] is
  // AF, end becomes 1 and "a" is left.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[static_cast<qsizetype>(end)]) & 0xC0) == 0x80) --end;
  return text.left(static_cast<qsizetype>(end));
}

TCString timeText(time_t t) { return time_t2Str(t, T2S_TIME | T2S_SECONDS | T2S_TOLOCAL); }

const QColor kMaroon(128, 0, 0);
const QColor kNavy(0, 0, 128);
}  // namespace

TEventView::TEventView(QWidget* parent) : TCAdvancedListView(parent) {
  setObjectName("EventView");
  // The order is fixed: SetViewColumns addresses columns 0 and 2, and elsewhere subItems 0 is the
  // message and subItems 1 the code.
  Columns()->Add(trText("Время"), 100);
  Columns()->Add(trText("Событие"), 600);
  Columns()->Add(trText("Код"), 70);
  header()->setSectionsClickable(false);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (menu_) menu_->popup(viewport()->mapToGlobal(at));
  });
}

TEventView::~TEventView() {
  // Unhooking comes first, so that no chain can reach a view being torn down. The flags must match
  // real membership, because unlinking lowers the chain's count even for a view it doesn't find.
  unhookEventView(this, rtlLoggin_, rtlDbgMessaging_);
  disableLoggin();
}

// --- adding events

void TEventView::addText(const char* text, int code) { addTimedTextEvent(u_time(), code, text); }

void TEventView::addTextEvent(const TCTextEventInfo* info) {
  if (info) addTimedTextEvent(u_time(), info->code, info->text);
}

void TEventView::addDynEvent(const TCDynTextEventInfo* info) {
  if (info) addTimedTextEvent(info->time, info->code, info->text);
}

void TEventView::addTimedTextEvent(time_t time, int code, const char* text) {
  // The copy is made before the thread check because the caller's buffer may be gone when the
  // queued call runs. A null text becomes an empty one.
  const QByteArray copy(text ? text : "");
  if (QThread::currentThread() != thread()) {
    // Dropped by Qt when the view is gone before the GUI thread gets to it.
    QMetaObject::invokeMethod(this, [this, time, code, copy] { addOnGuiThread(time, code, copy); }, Qt::QueuedConnection);
    return;
  }
  addOnGuiThread(time, code, copy);
}

void TEventView::addOnGuiThread(time_t time, int code, const QByteArray& text) {
  const uint32_t c = static_cast<uint32_t>(code);
  // Errors are tested first, then other nonzero codes as events, and zero as a message. An event
  // filtered out here reaches neither the rows, the last texts nor the log file.
  if (vyIsError(c) ? !showErrors_ : c ? !showEvents_ : !showMessages_) return;
  if (!lock()) return;
  // The oldest row makes room: the first one when new rows go to the bottom, the last one when
  // they go on top.
  if (Count() > eventCount_) DeleteItem(direction_ ? 0 : Count() - 1);
  if (c & 0x80000000u) {
    // A translation must keep %X before %s, since the arguments are matched by position. The
    // stored text is uncut and keeps its line breaks, unlike the row.
    lastError_ = QString::asprintf(vlmTranslateString("Ошибка № %X.\n%s"), c, text.constData());
  } else if (c) {
    lastEvent_ = QString::fromUtf8(text);
  }
  QByteArray message = cutUtf8(text, kMaxMessageBytes);
  // A row shows one line, so "ab\r\ncd" becomes "abcd". The cut came first, so the result can be
  // shorter than the limit.
  message.replace('\n', "").replace('\r', "");
  const QString caption = qs(showDate_ ? gm_dateTimeStr(time, true) : timeText(time));
  // rowStyle later picks the text colour from this index.
  const int image = vyIsError(c) ? 1 : c ? 2 : 0;
  const int row = InsertItem(direction_ ? Count() : 0, caption, {QString::fromUtf8(message), codeText(c)},
                             static_cast<qintptr>(c), image);
  unlock();
  SetItemFocused(row);
  // With the classic menu the file gets lines only while its item is enabled, that is, while
  // diagnostics are on. Without that item an open file is enough.
  if (logFile_ && (!textLogItem_ || textLogItem_->isEnabled())) writeLogLine(time, code, text.constData());
  refresh();
}

void TEventView::writeLogLine(time_t time, int code, const char* text) {
  fprintf(logFile_, "%s | %08X |%s\n", timeText(time).c_str(), static_cast<unsigned>(code), text);
  // Flushing after each line hands it to the system at once, so a crash of the program doesn't
  // lose it.
  fflush(logFile_);
}

// update() queues a paint that can merge with others, while repaint() paints before returning, so
// the row appears even if the GUI thread stays busy. evNone does neither.
void TEventView::refresh() {
  // Never a nested event loop: a prompt repaint stands for processing messages.
  if (refreshMode_ == TEventViewerStyles::evRepaint) viewport()->update();
  else if (refreshMode_ == TEventViewerStyles::evProcessMessages && isVisible()) viewport()->repaint();
}

// --- rows and locking

bool TEventView::lock() { return !lock_ || lock_->capture(kViewWaitMs); }

void TEventView::unlock() {
  // Call this only after lock() returned true; a view without a mutex has nothing to release.
  if (lock_) lock_->release();
}

void TEventView::SetEventCount(int n) {
  if (!lock()) return;
  // A negative n empties the list. The loop's floor of 0 is needed then, as an empty list would
  // still count as larger than n.
  eventCount_ = n;
  while (Count() > std::max(n, 0)) DeleteItem(0);
  unlock();
}

void TEventView::SetDirection(bool appendAtBottom) {
  if (appendAtBottom == direction_) return;
  if (!lock()) return;
  // Rows laid out for the old direction would put the oldest at the wrong end for later trimming
  // and flushing.
  ClearItems();
  direction_ = appendAtBottom;
  unlock();
}

void TEventView::SetMultyTreaded(bool on) {
  // Switching off destroys the mutex, so nobody may hold it or wait for it at that moment.
  if (!on) lock_.reset();
  else if (!lock_) lock_ = std::make_unique<TCMutex>();
}

void TEventView::SetViewColumns(TEventViewerStyle style) {
  if (style == viewColumns_) return;
  viewColumns_ = style;
  // A hidden column gets width 0 but keeps its index. evNoTime, for example, gives widths 0 and
  // 70, and evSimple hides both columns.
  const bool time = style == TEventViewerStyles::evNoCode || style == TEventViewerStyles::evAllVColumns;
  const bool code = style == TEventViewerStyles::evNoTime || style == TEventViewerStyles::evAllVColumns;
  TListColumn* timeColumn = GetAColumn(0);
  TListColumn* codeColumn = GetAColumn(2);
  timeColumn->setMaxWidth(0);
  codeColumn->setMaxWidth(0);
  timeColumn->setWidth(time ? 80 : 0);
  codeColumn->setWidth(code ? 70 : 0);
}

void TEventView::SetRTLDbgFilter(int mask) {
  dbgFilter_ = mask;
  csSetDbgOutMask(static_cast<uint32_t>(mask));
}

void TEventView::SetRTLDbgFlags(unsigned flags) {
  dbgFlags_ = flags;
  // Only bit 0 acts here; the other bits are just stored. Hooking can time out, so
  // rtlDbgMessaging() tells whether the view is really in the chain.
  SetrtlDbgMessaging(flags & 1);
}

// --- log file

TCString TEventView::getDefDbgFileName() {
  // Built once on first use; a later change of the log folder has no effect on it.
  static const TCString name = [] {
    TCString program = extractFileName(getModuleFileName(nullptr).c_str());
    if (program.isEmpty()) program = "VyX509_CTXViewer";
    return makePathName(getDBGLogDir().c_str(), (program + ".dbg.txt").c_str());
  }();
  return name;
}

int TEventView::enableLoggin(const char* fileName) {
  // With a file already open fileName is ignored, and the present rows are appended to that file
  // once more.
  if (!logFile_) {
    const TCString path = fileName && *fileName ? TCString(fileName) : getDefDbgFileName();
    if (!checkDir(extractDirectory(path.c_str()).c_str(), false) &&
        makeDirectory(extractDirectory(path.c_str()).c_str(), 0700) < 0)
      return -1;
    // Existing content is kept and a new file is readable by its owner only. The call fails if the
    // last path component is a symbolic link.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    logFile_ = fdopen(fd, "a");
    // Until fdopen succeeds the descriptor has no other owner and must be closed here; afterwards
    // fclose closes both.
    if (!logFile_) {
      ::close(fd);
      return -1;
    }
  }
  flushCurrentEvents();
  return 0;
}

void TEventView::disableLoggin() {
  if (logFile_) fclose(logFile_);
  logFile_ = nullptr;
}

int TEventView::flushCurrentEvents() {
  if (!logFile_) return -1;
  for (int i = 0; i < Count(); ++i) {
    // Writes oldest first in either direction: with three rows and the newest on top, i = 0 takes
    // row 2.
    const TListRow& row = Item(direction_ ? i : Count() - 1 - i);
    fprintf(logFile_, "%s | %4s | %s\n", row.caption.toUtf8().constData(), row.subItems.value(1).toUtf8().constData(),
            row.subItems.value(0).toUtf8().constData());
  }
  fflush(logFile_);
  return 0;
}

int TEventView::saveToFile(const char* fileName) {
  if (!lock()) return -1;
  const int result = SaveToHTML(qs(changeFileExt(fileName, ".Htm")));
  unlock();
  return result;
}

// --- looks, keys and menu

QVariant TEventView::rowStyle(int row, int role) const {
  if (role == Qt::ForegroundRole) {
    const int image = Item(row).imageIndex;
    return image == 1 ? kMaroon : image == 2 ? kNavy : QColor(Qt::black);
  }
  return TCAdvancedListView::rowStyle(row, role);
}

void TEventView::keyPressEvent(QKeyEvent* e) {
  if ((e->modifiers() & Qt::ControlModifier) && e->key() == Qt::Key_C) {
    const int row = Selected();
    if (row >= 0) QApplication::clipboard()->setText(Item(row).subItems.value(0));
    // Ctrl+C is consumed even with no row selected. It copies the message alone, whereas the menu
    // command puts the code in front.
    e->accept();
    return;
  }
  QTreeView::keyPressEvent(e);
}

void TEventView::showEvent(QShowEvent* e) {
  TCAdvancedListView::showEvent(e);
  // The chain walk stops at a view that isn't shown, so hiding this one also cuts off the views
  // behind it.
  shown_ = true;
  if (!menu_) createDefMenu();
}

void TEventView::hideEvent(QHideEvent* e) {
  shown_ = false;
  TCAdvancedListView::hideEvent(e);
}

QMenu* TEventView::createDefMenu() {
  int descriptors = 0;
  getDbgMaskDesctiptors(&descriptors);
  // The new style needs at least one mask descriptor from the runtime; without one it is switched
  // off for later menus too.
  newStylePopup_ = newStylePopup_ && descriptors > 0;
  // This also deletes a menu given through setPopupMenu. The old actions go with their menu, hence
  // the reset of both item pointers below.
  delete menu_;
  menu_ = new QMenu(this);
  diagItem_ = textLogItem_ = nullptr;
  menu_->addAction(trText("Очистить"), this, &TEventView::ClearItemClick);
  if (newStylePopup_) {
    menu_->addSeparator();
    diagItem_ = menu_->addAction(trText("Диагностика..."), this, &TEventView::EnableDebugItemClick);
    menu_->addSeparator();
    menu_->addAction(trText("Копировать"), QKeySequence("Ctrl+C"), this, &TEventView::CopyToClipboardClick);
  } else {
    diagItem_ = menu_->addAction(trText("Диагностика"), this, &TEventView::EnableDebugItemClick);
    diagItem_->setCheckable(true);
    menu_->addSeparator();
    textLogItem_ = menu_->addAction(trText("Текстовый протокол"), this, &TEventView::FileDbgItemClick);
    textLogItem_->setCheckable(true);
    textLogItem_->setEnabled(false);
    menu_->addAction(trText("Копировать"), this, &TEventView::CopyToClipboardClick);
  }
  return menu_;
}

void TEventView::ClearItemClick() { ClearItems(); }

void TEventView::CopyToClipboardClick() {
  const int row = Selected();
  if (row < 0) return;
  const TListRow& r = Item(row);
  QApplication::clipboard()->setText(r.subItems.value(1) + ' ' + r.subItems.value(0));
}

void TEventView::EnableDebugItemClick() {
  if (!newStylePopup_) {
    SetrtlDbgMessaging(!rtlDbgMessaging_);
    // Qt has already toggled the check mark on the click, so it is set again from the real state
    // in case hooking failed.
    if (diagItem_) diagItem_->setChecked(rtlDbgMessaging_);
    if (textLogItem_) textLogItem_->setEnabled(rtlDbgMessaging_);
    return;
  }
  TEvDiagDialog dialog(QApplication::activeWindow());
  dialog.setMask(csGetDbgOutMask());
  dialog.setFlags(dbgFlags_);
  if (dialog.exec() != QDialog::Accepted) return;
  const unsigned mask = static_cast<unsigned>(dialog.mask());
  const unsigned flags = dialog.flags();
  // The dialog started from the runtime's mask, but the comparison is with this view's own copy,
  // so a mask set elsewhere is adopted on acceptance even if the user changed nothing.
  if (mask == static_cast<unsigned>(dbgFilter_) && flags == dbgFlags_) return;
  SetRTLDbgFilter(static_cast<int>(mask));
  SetRTLDbgFlags(flags);
  if (OnDbgParsChanged) OnDbgParsChanged(this, mask, flags);
}

void TEventView::FileDbgItemClick() {
  if (!textLogItem_) return;
  // Qt toggles the item before the click arrives, so isChecked() is already the wanted state.
  if (textLogItem_->isChecked()) enableLoggin(nullptr);
  else disableLoggin();
}
