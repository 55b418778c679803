// The date-and-time editor and the date or time picker: entry texts,
// time_t values checked against python3's calendar, and the grayed state.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QTest>
#include <QTimeEdit>

#include "ctxviewer/components/UXDateTimePicker.h"
#include "ctxviewer/components/UXDatetimeEditor.h"
#include "ctxviewer/gui_test_env.h"
#include "tests/support/oracle.h"

namespace {

// Checks the date-and-time editor and the picker by setting digit texts or time_t values and
// reading them back in the other form. Expected time_t values come from Python's calendar.timegm,
// which takes the fields as UTC and so does not depend on the machine's zone; tests that call it
// first declare the need for Python. The tables run in order on one widget, so a refused text
// shows up as the value of an earlier row. The picker tests share a small holder that sets the
// kind before any value is given.
long long pythonTimegm(const char* fields) {
  int status = -1;
  std::string out = guitest::runCommand(
      std::string("python3 -c \"import calendar; print(calendar.timegm((") + fields + ")))\"", &status);
  EXPECT_EQ(status, 0);
  // The status check above does not stop the function, so stoll still runs and throws if the
  // output does not start with a number.
  return std::stoll(out);
}

// Row order matters here: each refused text must read back the last accepted one, so moving a row
// changes the expected values of the rows after it.
TEST(DatetimeEditor, FourteenDigitTexts) {
  struct Case {
    const char* text;
    bool accepted;
    const char* readBack;   // what getTextValue gives afterwards
  } cases[] = {
      {"20240229133005", true, "20240229133005"},    // leap day
      {"20230229133005", false, "20240229133005"},   // no 29 February in 2023: unchanged
      {"20241231246000", false, "20240229133005"},   // no such time
      {"2024", false, "20240229133005"},             // fields missing
      {"", true, "20240229133005"},                  // empty changes nothing
      {"19991231235959", true, "19991231235959"},
  };
  QWidget form;
  auto* ed = new TUXDatetimeEditor(&form);
  ed->resize(240, 24);
  form.show();
  for (const Case& c : cases) {
    EXPECT_EQ(ed->setTextValue(TCString(c.text)), c.accepted) << c.text;
    EXPECT_EQ(ed->getTextValue().str(), c.readBack) << c.text;
  }
  EXPECT_GT(ed->dateEditWidth(), 7);
  guitest::saveScreenshot(&form, "datetime_editor");
}

TEST(DatetimeEditor, TimeValuesAgreeWithPython) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  QWidget form;
  auto* ed = new TUXDatetimeEditor(&form);
  ASSERT_TRUE(ed->setTextValue(TCString("20240229133005")));
  // 13:30:05 is 48605 seconds after midnight, and midnight of 29 February 2024 is 1709164800, so
  // the expected value is 1709213405.
  const long long t = pythonTimegm("2024,2,29,13,30,5");
  EXPECT_EQ(static_cast<long long>(ed->GetDateAndTime()), t);

  ed->SetDateAndTime(0);   // zero leaves the pickers alone
  EXPECT_EQ(ed->getTextValue().str(), "20240229133005");
  // A second moment, far from the first, is set as time_t and read back both as text and as
  // time_t, so the conversion is checked in both directions.
  const long long later = pythonTimegm("2031,7,4,1,2,3");
  ed->SetDateAndTime(static_cast<time_t>(later));
  EXPECT_EQ(ed->getTextValue().str(), "20310704010203");
  EXPECT_EQ(static_cast<long long>(ed->GetDateAndTime()), later);
}

// The form is the parent of the picker and frees it, so p must not be deleted or used after the
// holder is gone.
struct Picker {
  QWidget form;
  TUXDateTimePicker* p;
  explicit Picker(TUXDateTimePicker::TDateTimeKind kind) {
    p = new TUXDateTimePicker(&form);
    p->SetKind(kind);
    p->setShowCheckbox(true);
    p->resize(160, 24);
    form.show();
  }
};

// The seconds column is hours * 3600 + minutes * 60 + seconds: "235959" gives 82800 + 3540 + 59 =
// 86399. A refused text and an incomplete one both leave the 5 seconds set by the row before them.
TEST(DateTimePicker, TimeOfDayTexts) {
  struct Case {
    const char* text;
    bool accepted;
    const char* readBack;
    long long seconds;
  } cases[] = {
      {"235959", true, "235959", 86399},
      {"003000", true, "003000", 1800},   // a time, not "no value"
      {"000000", true, "000000", 0},      // midnight too
      {"000005", true, "000005", 5},
      {"246000", false, "000005", 5},
      {"12", true, "000005", 5},          // fields missing: nothing set
  };
  Picker t(TUXDateTimePicker::dtkTime);
  for (const Case& c : cases) {
    EXPECT_EQ(t.p->setTextValue(TCString(c.text)), c.accepted) << c.text;
    EXPECT_EQ(t.p->getTextValue().str(), c.readBack) << c.text;
    EXPECT_EQ(static_cast<long long>(t.p->GetUXDateTime()), c.seconds) << c.text;
  }
  // 3661 = 3600 + 60 + 1, one unit in each field, so swapped or dropped fields would show.
  t.p->SetUXDateTime(3661);
  EXPECT_EQ(t.p->DTPicker()->time(), QTime(1, 1, 1));
  EXPECT_EQ(t.p->text(), QString("01:01:01"));
}

TEST(DateTimePicker, GrayedStateIsTheEmptyValue) {
  Picker d(TUXDateTimePicker::dtkDate);
  std::vector<bool> reported;
  // The handler is set before the first value so that the very first change to gray is recorded
  // too.
  d.p->OnGrayed = [&](QObject*, bool g) { reported.push_back(g); };
  d.p->SetAutoGrayed(true);
  EXPECT_TRUE(d.p->setTextValue(TCString()));
  EXPECT_TRUE(d.p->grayed());
  EXPECT_FALSE(d.p->DTPicker()->isEnabled());
  EXPECT_EQ(d.p->getTextValue().str(), "");
  guitest::saveScreenshot(&d.form, "date_picker_grayed");

  EXPECT_TRUE(d.p->setTextValue(TCString("20240101000000")));
  EXPECT_FALSE(d.p->grayed());
  EXPECT_EQ(d.p->getTextValue().str(), "20240101000000");
  // An impossible date is refused outright: it neither grays the picker nor changes the date.
  EXPECT_FALSE(d.p->setTextValue(TCString("20230229000000")));
  EXPECT_EQ(d.p->getTextValue().str(), "20240101000000");

  d.p->SetGrayed(true);
  QTest::mouseClick(d.p->checkBox(), Qt::LeftButton);   // ticking the box clears the gray state
  EXPECT_FALSE(d.p->grayed());
  EXPECT_TRUE(d.p->DTPicker()->isEnabled());
  // One report per real change: the empty text, the valid date, SetGrayed(true) and the click. The
  // refused date in between adds none.
  EXPECT_EQ(reported, (std::vector<bool>{true, false, true, false}));
  guitest::saveScreenshot(&d.form, "date_picker");
}

TEST(DateTimePicker, DateKindUsesTheLocalCalendarDate) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  Picker d(TUXDateTimePicker::dtkDate);
  ASSERT_TRUE(d.p->setTextValue(TCString("20240229000000")));
  // The date at 00:00:00, fields read as UTC.
  EXPECT_EQ(static_cast<long long>(d.p->GetUXDateTime()), pythonTimegm("2024,2,29,0,0,0"));
  d.p->SetUXDateTime(d.p->GetUXDateTime() + 12 * 3600);   // noon UTC is 29 February in every zone
  EXPECT_EQ(d.p->DTPicker()->date(), QDate(2024, 2, 29));
}

}  // namespace
