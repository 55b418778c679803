// The event view: row limit, kinds and code texts, the runtime chains, events
// from several threads, the text log file and the diagnostics dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <set>
#include <thread>

#include "ctxviewer/components/DbgParsDialog.h"
#include "ctxviewer/components/EventView.h"
#include "ctxviewer/components/TCFlagsBox.h"
#include "ctxviewer/components/TCheckBoxes.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/log.h"
#include "tests/support/file_contents.h"

namespace {

using Strings = std::vector<std::string>;

// A visible event view on its own form, which owns it. The form has to be shown because a hidden
// view swallows the log events that reach it. messages() returns the message column from the top
// row down, so its order depends on the view's direction.
struct ShownView {
  QWidget form;
  TEventView* view;
  ShownView() {
    view = new TEventView(&form);
    form.resize(800, 200);
    view->resize(800, 200);
    form.show();
  }
  Strings messages() const {
    Strings out;
    for (int i = 0; i < view->Count(); ++i) out.push_back(view->Item(i).subItems.value(0).toStdString());
    return out;
  }
};

// Runs the GUI thread's queue until the condition holds (or a bounded number of rounds).
template <class Cond>
bool settle(Cond cond) {
  // Each round lasts at most about 5 ms and ends early when the queue is empty, so a condition
  // that never holds costs roughly ten seconds at worst.
  for (int i = 0; i < 2000 && !cond(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  // Asked once more, since the last round may have made it true.
  return cond();
}

// Splits at line feeds and drops whatever follows the last one, so an unfinished last line is not
// counted: "a\nb" gives only "a".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

TEST(EventView, RowLimitKeepsTheNewest) {
  struct Case {
    bool bottom;
    Strings rows;
  } cases[] = {{false, {"D", "C", "B"}}, {true, {"B", "C", "D"}}};
  for (const Case& c : cases) {
    ShownView v;
    v.view->SetDirection(c.bottom);
    // With the limit at 2 three rows remain, one more than the limit. After A, B, C and D only A
    // is gone, and the direction decides whether D stands at the top or at the bottom.
    v.view->SetEventCount(2);
    for (const char* t : {"A", "B", "C", "D"}) v.view->addText(t, 0);
    EXPECT_EQ(v.messages(), c.rows);
  }
  ShownView v;
  for (const char* t : {"A", "B", "C"}) v.view->addText(t, 0);
  v.view->SetEventCount(1);
  EXPECT_EQ(v.messages(), Strings{"A"});
  // Turning the direction round empties the list instead of reordering it.
  v.view->SetDirection(true);
  EXPECT_EQ(v.view->Count(), 0);
}

TEST(EventView, KindsCodeTextsAndLineFeeds) {
  // The top two bits of the code choose the kind. 0xC0800018 has both set and is shown with image
  // 1; 0x80C00001 and 0x40000005 have one set and share image 2; code 0 gets image 0 and "-". The
  // two with the highest bit set also become the last error, and 0x40000005 the last event.
  struct Case {
    uint32_t code;
    int image;
    const char* codeText;
    bool lastError, lastEvent;
  } cases[] = {
      {0x80C00001, 2, "80C00001", true, false},
      {0xC0800018, 1, "C0800018", true, false},
      {0x40000005, 2, "40000005", false, true},
      {0, 0, "-", false, false},
  };
  for (const Case& c : cases) {
    ShownView v;
    v.view->addText("первая\nвторая", static_cast<int>(c.code));
    ASSERT_EQ(v.view->Count(), 1);
    const TListRow& row = v.view->Item(0);
    EXPECT_EQ(row.imageIndex, c.image) << std::hex << c.code;
    // The code went in as a negative int when its top bit was set. The row must hold it without
    // sign extension: 0x80C00001 stays that value in a 64-bit qintptr and does not become
    // 0xFFFFFFFF80C00001.
    EXPECT_EQ(row.data, static_cast<qintptr>(c.code));
    // The row is one line high, so the line feed is removed here, while the last-error text below
    // keeps it.
    EXPECT_EQ(row.subItems, (QStringList{QString::fromUtf8("перваявторая"), c.codeText}));
    EXPECT_EQ(v.view->getLastErrorText().isEmpty(), !c.lastError);
    EXPECT_EQ(v.view->getLastEventText().isEmpty(), !c.lastEvent);
    if (c.lastError) {
      EXPECT_EQ(v.view->getLastErrorText(), QString::fromUtf8("Ошибка № %1.\nпервая\nвторая").arg(c.codeText));
    }
    EXPECT_EQ(v.view->rows()->data(v.view->rows()->index(0, 1), Qt::ForegroundRole).value<QColor>(),
              c.image == 1 ? QColor(128, 0, 0) : c.image == 2 ? QColor(0, 0, 128) : QColor(Qt::black));
  }
  // Each kind can be filtered out.
  ShownView v;
  // setProperty looks the property up by its text. A name that matches no declared property would
  // only create a dynamic one, and the filter would silently stay as it was, so these strings must
  // match the class exactly.
  v.view->setProperty("ShowErrors", false);
  v.view->setProperty("ShowMesages", false);
  v.view->addText("error", static_cast<int>(0xC0000001));
  v.view->addText("message", 0);
  // This code passes although errors are off: for filtering, codes with only the highest bit set
  // count as events.
  v.view->addText("event", 0x80000001);
  EXPECT_EQ(v.messages(), Strings{"event"});
}

TEST(EventView, LongMessagesAreCutAtACharacterBoundary) {
  ShownView v;
  // The one-byte "x" shifts the two-byte letters to odd offsets, so a cut after an even number of
  // bytes would split a letter. The text is 10001 bytes long, well over the limit.
  const std::string longText = std::string("x") + QString::fromUtf8("я").repeated(5000).toStdString();
  v.view->addText(longText.c_str(), 0);
  const QByteArray shown = v.view->Item(0).subItems.value(0).toUtf8();
  EXPECT_EQ(shown.size(), 8181);  // "x" and 4090 two-byte letters: no half letter
  // A split letter would decode to the replacement character.
  EXPECT_FALSE(v.view->Item(0).subItems.value(0).contains(QChar::ReplacementCharacter));
  EXPECT_EQ(v.view->Item(0).subItems.value(1), QString("-"));
}

TEST(EventView, ColumnStyles) {
  struct Case {
    TEventViewerStyle style;
    int time, code;
  } cases[] = {
      {TEventViewerStyles::evNoCode, 80, 0},
      {TEventViewerStyles::evSimple, 0, 0},
      {TEventViewerStyles::evNoTime, 0, 70},
      {TEventViewerStyles::evAllVColumns, 80, 70},
  };
  ShownView v;
  EXPECT_EQ(v.view->GetAColumn(0)->width(), 100);
  EXPECT_EQ(v.view->GetAColumn(1)->width(), 600);
  // The styles are applied to one view in turn, so each must also bring back columns hidden by an
  // earlier one: evNoTime shows the code column again after evSimple. Width 0 is how a column is
  // hidden.
  for (const Case& c : cases) {
    v.view->SetViewColumns(c.style);
    EXPECT_EQ(v.view->GetAColumn(0)->width(), c.time) << c.style;
    EXPECT_EQ(v.view->GetAColumn(2)->width(), c.code) << c.style;
  }
}

// The log hook is a plain function pointer without a context argument, so the count has to be a
// global; the test resets it before use.
int g_previousCalls = 0;
void previousLogFunc(uint32_t, const char*) { ++g_previousCalls; }

// Views that listen to the log form a linked list with the newest at its head, and the hook
// installed before the first view is called after them. These steps remove views from the head,
// the middle and the tail, and by destruction, and check the links each time.
TEST(EventView, LogChainLinksAndUnlinks) {
  csSetLogOutFunc(&previousLogFunc);
  g_previousCalls = 0;
  {
    ShownView a, b, c;
    a.view->SetrtlLoggin(true);
    b.view->SetrtlLoggin(true);
    EXPECT_EQ(TEventView::logChainHead(), b.view);
    // b was switched on last, so it is the head and passes events on to a.
    EXPECT_EQ(b.view->nextLogView(), a.view);
    VY_HLogFmtText(0x40000001, "to %s", "both");
    EXPECT_EQ(a.messages(), Strings{"to both"});
    EXPECT_EQ(b.messages(), Strings{"to both"});
    // The earlier hook gets the event once, not once per view.
    EXPECT_EQ(g_previousCalls, 1);

    // A hidden view swallows the events that reach it.
    b.form.hide();
    VY_HLogText(0, "swallowed");
    // b is the head, so while it is hidden the event never reaches a, whose count stays at 1.
    EXPECT_EQ(a.view->Count(), 1);
    b.form.show();

    b.view->SetrtlLoggin(false);
    EXPECT_EQ(TEventView::logChainHead(), a.view);
    EXPECT_EQ(b.view->nextLogView(), nullptr);
    a.view->SetrtlLoggin(false);
    EXPECT_EQ(TEventView::logChainHead(), nullptr);
    // When the last view leaves, the hook found at the start must be back, or the runtime would go
    // on calling into the views.
    EXPECT_EQ(csGetLogOutFunc(), &previousLogFunc);

    // Switched off in the middle, or destroyed while not the head: unlinked.
    a.view->SetrtlLoggin(true);
    b.view->SetrtlLoggin(true);
    c.view->SetrtlLoggin(true);
    b.view->SetrtlLoggin(false);
    // The chain was c, b, a; taking b out has to join c directly to a.
    EXPECT_EQ(c.view->nextLogView(), a.view);
    {
      // Locals are destroyed in reverse order, so declaring e before d makes d go while e is still
      // the head. Swapping these two lines would lose the case of a destroyed middle view.
      ShownView e;
      ShownView d;
      d.view->SetrtlLoggin(true);
      e.view->SetrtlLoggin(true);   // e, d, c, a
      a.view->SetrtlLoggin(false);  // the tail goes
      EXPECT_EQ(TEventView::logChainHead(), e.view);
      EXPECT_EQ(c.view->nextLogView(), nullptr);
    }  // d, not the head, is destroyed first, then e
    // Both destructors have unlinked their views, so the head moves back to c; a stale pointer
    // here would crash the next log call.
    EXPECT_EQ(TEventView::logChainHead(), c.view);
    VY_HLogText(0, "after");
    EXPECT_EQ(c.messages(), Strings{"after"});
    c.view->SetrtlLoggin(false);
  }
  EXPECT_EQ(csGetLogOutFunc(), &previousLogFunc);
  // The hook belongs to the whole process and must not stay for later tests.
  csSetLogOutFunc(nullptr);
}

TEST(EventView, DebugChainAndMask) {
  ShownView v;
  // The lowest flag bit puts the view into the debug chain: 1 links it, and 2 below, which lacks
  // that bit, takes it out again.
  v.view->SetRTLDbgFlags(1);
  EXPECT_TRUE(v.view->rtlDbgMessaging());
  EXPECT_EQ(TEventView::dbgChainHead(), v.view);
  // The filter is not private to the view: it sets the runtime's output mask, so the PKCS11 line
  // below is dropped before it reaches any view.
  v.view->SetRTLDbgFilter(static_cast<int>(DBG_MASK_API));
  EXPECT_EQ(csGetDbgOutMask(), DBG_MASK_API);
  csOutDbgText(DBG_MASK_API, "trace %d", 7);
  csOutDbgText(DBG_MASK_PKCS11, "not shown");
  EXPECT_EQ(v.messages(), Strings{"trace 7"});
  v.view->SetRTLDbgFlags(2);
  EXPECT_FALSE(v.view->rtlDbgMessaging());
  EXPECT_EQ(TEventView::dbgChainHead(), nullptr);
  // Puts the global mask back to zero for the tests that follow.
  v.view->SetRTLDbgFilter(0);
}

TEST(EventView, EventsFromFourThreadsAllArriveAndReachTheFile) {
  ShownView v;
  // The plain menu writes the file only while diagnostics are on; this one has no such switch.
  v.view->setProperty("NewStyePopup", true);
  v.view->createDefMenu();
  // The test adds 4 * 50 + 1 = 201 rows; the limit must be above that, or old rows would be
  // dropped.
  v.view->SetEventCount(1000);
  // Widgets may only be changed in the GUI thread, so events from the workers have to be handed
  // over to it.
  v.view->SetMultyTreaded(true);
  const std::string file = guitest::tempRoot() + "/threads.dbg.txt";
  // Starts without an old file, so the line count at the end covers this run alone.
  std::remove(file.c_str());
  ASSERT_EQ(v.view->enableLoggin(file.c_str()), 0);
  v.view->SetrtlLoggin(true);
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) VY_HLogFmtText(0x40000000u + static_cast<uint32_t>(t), "thread %d line %d", t, i);
    });
  v.view->addText("from the GUI thread", 0);
  for (std::thread& th : threads) th.join();
  // Joining only ends the workers; their rows appear when this thread runs its event queue, which
  // settle does.
  ASSERT_TRUE(settle([&] { return v.view->Count() == kThreads * kEach + 1; })) << v.view->Count();
  v.view->SetrtlLoggin(false);
  // A set hides duplicates, but the row count checked above is exactly 201, so finding each of the
  // 200 worker lines leaves no room for a repeated one.
  std::set<std::string> shown;
  for (const std::string& m : v.messages()) shown.insert(m);
  const std::string text = vytest::FileText(file);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) {
      const std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i);
      EXPECT_EQ(shown.count(line), 1u) << line;
      char code[16];
      snprintf(code, sizeof code, "%08X", 0x40000000u + static_cast<unsigned>(t));
      EXPECT_NE(text.find(std::string(" | ") + code + " |" + line + "\n"), std::string::npos) << line;
    }
  EXPECT_EQ(lines(text).size(), static_cast<size_t>(kThreads * kEach + 1));
}

TEST(EventView, DebugFileInTheRuntimesLogFolder) {
  const std::string name = TEventView::getDefDbgFileName().str();
  // rfind with position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(name.rfind(getDBGLogDir().str() + "/", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 8), ".dbg.txt");
  std::remove(name.c_str());
  ShownView v;
  v.view->setProperty("NewStyePopup", true);
  v.view->createDefMenu();
  v.view->addTimedTextEvent(1000, 0, "old one");
  v.view->addTimedTextEvent(2000, static_cast<int>(0xC0000002), "old two");
  // No log file is open yet, so there is nowhere to write the two rows and the call reports -1.
  EXPECT_EQ(v.view->flushCurrentEvents(), -1);
  // Without a name the default one is used. Rows already in the list are written on opening, which
  // is why both old events appear in the file.
  ASSERT_EQ(v.view->enableLoggin(nullptr), 0);
  struct stat st{};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  // The log may be read and written by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  v.view->addTimedTextEvent(3000, 0x40000001, "new\nline");
  // Logging is ended before the file is read and compared.
  v.view->disableLoggin();
  const std::vector<std::string> got = lines(vytest::FileText(name));
  // New rows go on top, so the oldest event is Item(2). The captions are taken from the view
  // because the time text depends on the local zone and format.
  const std::string t1 = v.view->Item(2).caption.toStdString(), t2 = v.view->Item(1).caption.toStdString();
  const std::string t3 = v.view->Item(0).caption.toStdString();
  // Rows written on opening have a blank after the last bar, while events logged later do not. The
  // line feed is kept in the file, so the third event takes up two lines.
  EXPECT_EQ(got, (std::vector<std::string>{t1 + " |    - | old one", t2 + " | C0000002 | old two",
                                           t3 + " | 40000001 |new", "line"}));
  // Missing folders are made.
  EXPECT_EQ(v.view->enableLoggin((guitest::tempRoot() + "/no/such/dir/x.txt").c_str()), 0);
  v.view->disableLoggin();
}

TEST(EventView, CopyKeysMenuAndDiagnosticsDialog) {
  ShownView v;
  v.view->addText("message text", static_cast<int>(0xC0000003));
  // Both ways of copying work on the selected row. Ctrl+C takes only the message; the menu command
  // puts the code in front of it.
  v.view->SetSelected(0, true);
  QTest::keyClick(v.view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("message text"));
  v.view->CopyToClipboardClick();
  EXPECT_EQ(QApplication::clipboard()->text(), QString("C0000003 message text"));

  // The plain menu toggles diagnostics; the text log follows its tick.
  ASSERT_NE(v.view->popupMenu(), nullptr);
  EXPECT_NE(v.view->textLogItem(), nullptr);
  v.view->diagnosticsItem()->trigger();
  EXPECT_TRUE(v.view->rtlDbgMessaging());
  EXPECT_TRUE(v.view->textLogItem()->isEnabled());
  v.view->diagnosticsItem()->trigger();
  EXPECT_FALSE(v.view->rtlDbgMessaging());
  EXPECT_FALSE(v.view->textLogItem()->isEnabled());

  // The new-style menu opens the dialog.
  v.view->setProperty("NewStyePopup", true);
  v.view->createDefMenu();
  EXPECT_EQ(v.view->textLogItem(), nullptr);
  unsigned gotMask = 0, gotFlags = 0;
  v.view->OnDbgParsChanged = [&](QObject*, unsigned mask, unsigned flags) {
    gotMask = mask;
    gotFlags = flags;
  };
  QString title;
  // trigger() opens a modal dialog and returns only when it closes, so the handler must be in
  // place first.
  guitest::onNextModal([&](QWidget* w) {
    auto* d = qobject_cast<TEvDiagDialog*>(w);
    // A failed ASSERT leaves only this handler, not the whole test.
    ASSERT_NE(d, nullptr);
    title = d->windowTitle();
    d->setMask(0xFFFF);
    d->setFlags(3);
    // Both fields are first given non-zero values, so the checks below prove that this button
    // clears them.
    d->btn1Click();
    EXPECT_EQ(d->mask(), 0u);
    EXPECT_EQ(d->flags(), 0u);
    d->setMask(DBG_MASK_PKCS11);
    d->setFlags(1);
    QTest::mouseClick(d->Button1, Qt::LeftButton);
  });
  v.view->diagnosticsItem()->trigger();
  EXPECT_EQ(title, QString::fromUtf8("Параметры вывода отладочной информации"));
  // Accepting the dialog passes its values to the callback and also applies them to the view, as
  // the next checks show.
  EXPECT_EQ(gotMask, DBG_MASK_PKCS11);
  EXPECT_EQ(gotFlags, 1u);
  EXPECT_EQ(v.view->rtlDbgFilter(), static_cast<int>(DBG_MASK_PKCS11));
  EXPECT_TRUE(v.view->rtlDbgMessaging());
  // The debug chain and mask are shared by the process, so both are switched off before the view
  // goes away.
  v.view->SetRTLDbgFlags(0);
  v.view->SetRTLDbgFilter(0);
}

}  // namespace
