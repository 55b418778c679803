// The number edit: canonical texts, bounds with default and message, the
// key filter and the radix button.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ctxviewer/components/TCNumberEdit.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/gui_test_env.h"

namespace {

// A new shown edit for each case, owned by its form, so that settings and text do not carry over.
// Showing it lets the edit take real keys and clicks.
struct Edit {
  QWidget form;
  TCNumberEdit* e;
  Edit() {
    e = new TCNumberEdit(&form);
    e->resize(120, 24);
    form.show();
  }
};

// A text that is no canonical number yields the default, 42. Beginnings of a number ("", "-", "+")
// stay as typed so that input can go on, while other rejected texts are replaced by the default in
// the current radix: "2A" in hex, since 2 * 16 + 10 = 42.
TEST(NumberEdit, OnlyCanonicalTextsAreNumbers) {
  struct Case {
    const char* text;
    bool hex;
    bool isUnsigned;
    // Signed values travel as their 64-bit pattern, so -7 is expected as 2^64 - 7.
    quint64 value;
    const char* shown;   // the text after the change notification
  } cases[] = {
      {"", false, false, 42, ""},
      {"-", false, false, 42, "-"},
      {"+", false, false, 42, "+"},
      {"007", false, false, 42, "42"},
      {"+7", false, false, 42, "42"},
      {"-7", false, false, static_cast<quint64>(-7), "-7"},
      {"-7", false, true, 42, "42"},
      {"1f", true, false, 31, "1F"},
      {"0x1F", true, false, 42, "2A"},
      {"FFFFFFFFFFFFFFFF", true, false, ~0ull, "FFFFFFFFFFFFFFFF"},
      {"18446744073709551615", false, true, ~0ull, "18446744073709551615"},
      {"12 3", false, false, 42, "42"},
  };
  for (const Case& c : cases) {
    Edit t;
    // Sign, radix and default must be in place before setText, because the text is judged and
    // rewritten as soon as it changes.
    t.e->setIsUnsigned(c.isUnsigned);
    t.e->SetAllowHex(c.hex);
    t.e->SetDefault(42);
    t.e->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(t.e->GetValue(), c.value) << c.text;
    EXPECT_EQ(t.e->text(), QString::fromUtf8(c.shown)) << c.text;
  }
}

// Typed keys are filtered one by one: an unfit character is dropped and the rest stays, so "1a2"
// becomes "12". This differs from setText, where an unfit text is replaced as a whole.
TEST(NumberEdit, KeyFilter) {
  struct Case {
    bool hex;
    bool isUnsigned;
    const char* typed;
    const char* shown;
  } cases[] = {
      {false, false, "-12x", "-12"},
      {false, true, "+-5", "5"},
      {true, false, "1fz", "1F"},
      {false, false, "1a2", "12"},
  };
  for (const Case& c : cases) {
    Edit t;
    t.e->setIsUnsigned(c.isUnsigned);
    t.e->SetAllowHex(c.hex);
    // Starts from an empty text, so that the typed keys are not added to what the edit already
    // holds.
    t.e->clear();
    QTest::keyClicks(t.e, c.typed);
    EXPECT_EQ(t.e->text(), QString(c.shown)) << c.typed;
  }
}

TEST(NumberEdit, BoundsWithDefaultAndMessage) {
  Edit t;
  t.e->setBounds(0, 1440);
  t.e->setSetDefaultValue(true);
  t.e->SetDefault(60);
  // 2000 is above the bound, yet SetValue neither clamps it nor puts in the default. Bounds are
  // judged by validate.
  t.e->SetValue(2000);
  EXPECT_EQ(t.e->text(), QString("2000"));   // the text keeps what was given
  EXPECT_EQ(t.e->GetValue(), 2000u);
  EXPECT_TRUE(t.e->useBounds());
  QString shown;
  // The handler must be set before validate(true), which opens a modal message and does not return
  // until the handler closes it.
  guitest::onNextModal([&](QWidget* w) {
    if (auto* form = qobject_cast<TMessageViewForm*>(w)) shown = form->textLabel()->text();
    static_cast<QDialog*>(w)->done(mrOk);
  });
  EXPECT_FALSE(t.e->validate(true));
  EXPECT_TRUE(shown.contains("0") && shown.contains("1440")) << shown.toStdString();
  // The upper bound itself is allowed.
  t.e->SetValue(1440);
  EXPECT_TRUE(t.e->validate(true));

  Edit s;   // signed bounds
  // As an unsigned number -10 would lie far above 10, so these bounds hold only when compared as
  // signed. CheckBounds moves -20 to the nearer bound, -10.
  s.e->setBounds(static_cast<quint64>(-10), 10);
  EXPECT_EQ(static_cast<qint64>(s.e->CheckBounds(static_cast<quint64>(-20))), -10);
  for (qint64 v : {5, -3}) {
    s.e->SetValue(static_cast<quint64>(v));
    EXPECT_TRUE(s.e->validate(false)) << v;
  }
  s.e->SetValue(static_cast<quint64>(-20));
  EXPECT_FALSE(s.e->validate(false));

  Edit none;   // equal bounds are no bounds
  none.e->setBounds(5, 5);
  none.e->SetValue(99);
  EXPECT_TRUE(none.e->validate(true));
}

TEST(NumberEdit, RadixButtonFlipsTheDisplay) {
  Edit t;
  t.e->SetAllowConversion(true);
  // The button exists only while conversion is allowed; button() gives null again once it is
  // switched off at the end.
  ASSERT_NE(t.e->button(), nullptr);
  t.e->SetValue(255);
  // The caption names the radix on display, "&d" for decimal and "&h" for hex, and the value stays
  // the same: 255 is shown as FF and back.
  EXPECT_EQ(t.e->button()->text(), QString("&d"));
  QTest::mouseClick(t.e->button(), Qt::LeftButton);
  EXPECT_EQ(t.e->text(), QString("FF"));
  EXPECT_EQ(t.e->button()->text(), QString("&h"));
  guitest::saveScreenshot(&t.form, "number_edit_hex");
  QTest::mouseClick(t.e->button(), Qt::LeftButton);
  EXPECT_EQ(t.e->text(), QString("255"));
  EXPECT_EQ(t.e->button()->text(), QString("&d"));
  t.e->SetAllowConversion(false);
  EXPECT_EQ(t.e->button(), nullptr);
}

}  // namespace
