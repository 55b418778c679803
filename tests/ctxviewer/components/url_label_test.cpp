// The URL label: what a click opens (captured by a URL handler), what it
// refuses, and the state colours seen on the screen.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include "ctxviewer/components/UrlLabel.h"
#include "ctxviewer/gui_test_env.h"

namespace {

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  std::vector<QString> opened;
 public slots:
  void open(const QUrl& url) { opened.push_back(url.toString()); }
};

// Takes over the listed schemes for one scope. Schemes the label must refuse are listed as well,
// so a wrongly opened address would land in the catcher and fail the test rather than start a
// desktop program.
struct Capture {
  UrlCatcher catcher;
  Capture() {
    for (const char* scheme : {"http", "https", "mailto", "file", "ftp", "javascript"})
      QDesktopServices::setUrlHandler(scheme, &catcher, "open");
  }
  // The destructor body runs before the members are destroyed, so the handlers are gone before the
  // catcher they point to.
  ~Capture() {
    for (const char* scheme : {"http", "https", "mailto", "file", "ftp", "javascript"})
      QDesktopServices::unsetUrlHandler(scheme);
  }
};

// Pixels of exactly the colour (the underline is drawn in it).
int pixelsOf(QWidget* w, const QColor& c) {
  const QImage img = guitest::grabImage(w);
  int n = 0;
  // Only exact matches count, so blended pixels at the edges of letters are left out. Callers
  // therefore check for more than zero, not for a fixed number.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == c;
  return n;
}

// In order: untouched, mouse over it, visited, visited with the mouse over it, and left button
// held down.
const QColor kNavy(0, 0, 128), kBlue(0, 0, 255), kPurple(128, 0, 128), kFuchsia(255, 0, 255), kRed(255, 0, 0);

TEST(UrlLabel, OpensOnlyWebAndMailAddresses) {
  struct Case {
    const char* prefix;
    const char* caption;
    const char* opened;   // null: refused
  } cases[] = {
      {"https://", "velmar.example/about", "https://velmar.example/about"},
      {"", "http://velmar.example", "http://velmar.example"},
      {"mailto:", "support@velmar.example", "mailto:support@velmar.example"},
      {"", "file:///etc/passwd", nullptr},
      {"", "javascript:alert(1)", nullptr},
      {"ftp://", "velmar.example", nullptr},
      {"", "velmar.example", nullptr},   // no scheme at all
  };
  for (const Case& c : cases) {
    // A new catcher and label for each case, so neither an opened address nor the visited state
    // carries over. The form is declared after the capture and owns the label, so both go before
    // the handlers are removed.
    Capture cap;
    QWidget form;
    auto* label = new TUrlLabel(&form);
    label->SetPrefix(c.prefix);
    label->setText(c.caption);
    label->adjustSize();
    form.show();
    QTest::mouseClick(label, Qt::LeftButton);
    if (c.opened) {
      ASSERT_EQ(cap.catcher.opened.size(), 1u) << c.caption;
      EXPECT_EQ(cap.catcher.opened[0], QString(c.opened));
    } else {
      EXPECT_TRUE(cap.catcher.opened.empty()) << c.caption;
    }
    // The visited colour is expected in the refused cases too: it records the click, not a
    // successful opening.
    EXPECT_EQ(label->fontColor(), kPurple) << c.caption;
  }
}

TEST(UrlLabel, AssignedClickHandlerRunsAlone) {
  Capture cap;
  QWidget form;
  auto* label = new TUrlLabel(&form);
  label->setText("https://velmar.example");
  int clicks = 0;
  label->OnClick = [&](QObject*) { ++clicks; };
  form.show();
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(cap.catcher.opened.empty());
  // With a handler assigned, the click does not mark the label as visited either, so it keeps its
  // first colour.
  EXPECT_EQ(label->fontColor(), kNavy);
}

TEST(UrlLabel, StateColoursOnScreen) {
  Capture cap;
  QWidget form;
  auto* label = new TUrlLabel(&form);
  label->setText("https://velmar.example");
  label->adjustSize();
  form.resize(label->width() + 20, label->height() + 20);
  form.show();
  EXPECT_GT(pixelsOf(label, kNavy), 0);
  label->SetAnimate(true);
  EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
  // Sets the mouse-over state directly, so the test does not depend on where the real pointer is.
  label->SetContainMouse(true);
  EXPECT_GT(pixelsOf(label, kBlue), 0);
  QTest::mousePress(label, Qt::RightButton);
  QTest::mouseRelease(label, Qt::RightButton);   // the right button changes nothing
  EXPECT_FALSE(label->visited());
  EXPECT_GT(pixelsOf(label, kBlue), 0);
  // Pressing only changes the colour; the label becomes visited on release.
  QTest::mousePress(label, Qt::LeftButton);
  EXPECT_GT(pixelsOf(label, kRed), 0);
  QTest::mouseRelease(label, Qt::LeftButton);
  EXPECT_TRUE(label->visited());
  EXPECT_GT(pixelsOf(label, kFuchsia), 0);   // visited, the mouse still over it
  label->SetContainMouse(false);
  EXPECT_GT(pixelsOf(label, kPurple), 0);
  EXPECT_EQ(pixelsOf(label, kFuchsia), 0);
  guitest::saveScreenshot(&form, "url_label_visited");
  label->SetAnimate(false);   // the colours stay, the cursor goes back
  EXPECT_NE(label->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_GT(pixelsOf(label, kPurple), 0);
}

}  // namespace

#include "url_label_test.moc"
