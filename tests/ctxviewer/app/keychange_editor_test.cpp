// The owner-data editor's field rules, driven as a user would: the field
// checks of "Принять" (e-mail, required and alternative fields, the length
// limit), the locality, serial-number, name and ID-card rules, the password
// group and the cancel question; hidden password keys change nothing.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "api/devices/password_dialogs.h"
#include "core/ext/ext_entry.h"
#include "ctxviewer/app/TEditUserParmsForm.h"
#include "ctxviewer/components/CEditorsBox.h"
#include "ctxviewer/components/TCompoundEdit.h"
#include "ctxviewer/framework/PasswordPolicy.h"
#include "ctxviewer/model/TCRequestParamMaker.h"
#include "keychange_fixture.h"

namespace {
namespace ownereditor {

// The owner fields of the tests: common name and surname required, the rest optional.
const char* const kFields[] = {
    "CN|Повне ім'я=Петренко Іван",   "SN|Прізвище=Петренко",     "GN?~|Ім'я=Іван",
    "O?~|Організація",               "L?~|Місто=Львів",          "ST?~|Область=Львівська",
    "email?~str|Ел. пошта",          "serialNumber?~|Серійний номер", "velmarAttr14?~str|Код",
};

// Fixture that owns one editor form together with the maker it was loaded from and the profile
// under that maker. The three hang on one another by raw pointers, so every test builds them
// through make(), and they are torn down from the form inwards. dataFolder_ redirects "APPLDATA"
// for the life of the test.
class OwnerEditorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    form_.reset();
    maker_.reset();
    profile_.reset();
  }
  // A form over a maker of a profile numbered id, with the given fields (the
  // standard ones when none) and flag word; shown unless told not to.
  TEditUserParmsForm* make(int id = keychangetest::kProfileId, std::vector<const char*> fields = {},
                           uint32_t options = 0, const std::function<void(TCRequestParamMaker&)>& adjust = {}) {
    // A second make() in the same test must drop the old form and maker first: the assignment to
    // profile_ below destroys the old profile, to which the old maker was given a plain pointer.
    form_.reset();
    maker_.reset();
    profile_ = std::make_unique<TCXProfileDescriptor>("pf_editor", "Редактор", "", id, "CN");
    maker_ = std::make_unique<TCRequestParamMaker>(profile_.get(), nullptr);
    // Empties the name list so that the fields are exactly those passed in, whatever the maker
    // took from the profile's "CN".
    maker_->nameList().freeAll();
    // An empty vector stands for the standard set, so a form without any owner field can't be
    // asked for here.
    if (fields.empty()) fields.assign(std::begin(kFields), std::end(kFields));
    for (const char* f : fields) EXPECT_NE(maker_->nameList().addEntry(f), nullptr) << f;
    maker_->options() = options;
    // Runs after the entries and the flag word are in place but before the form loads them, so a
    // test can look entries up by name and have its changes reach the editors.
    if (adjust) adjust(*maker_);
    form_ = std::make_unique<TEditUserParmsForm>();
    EXPECT_TRUE(form_->loadFromMaker(maker_.get()));
    form_->show();
    QApplication::processEvents();
    // The form stays owned by form_; the pointer is good only until the next make() or
    // form_.reset().
    return form_.get();
  }
  // Finds an editor on the page now shown. The name must belong to that page, since callers use
  // the result at once; for a field that is expected to be absent, ask form_->editorOf directly.
  TCompoundEdit* editor(const char* name) {
    TCompoundEdit* e = form_->editorOf(name);
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  // "Принять"'s validation; the messages it showed go to *texts.
  bool accept(std::vector<std::string>* texts = nullptr) {
    // Has to live across acceptValues(): its timer closes the modal message form, which would
    // otherwise wait for a user and stall the run.
    keychangetest::MessageCatcher catcher;
    const bool ok = form_->acceptValues();
    // Replaces the previous contents, so one vector can serve several calls.
    if (texts) *texts = catcher.texts;
    return ok;
  }

  keychangetest::DataFolderInUse dataFolder_;
  std::unique_ptr<TCXProfileDescriptor> profile_;
  std::unique_ptr<TCRequestParamMaker> maker_;
  std::unique_ptr<TEditUserParmsForm> form_;
};

// A value passes with exactly one '@' and text on both sides of it. A forbidden character gets a
// message of its own that names the character, even where the address is otherwise well formed, as
// in "ab@c~".
TEST_F(OwnerEditorTest, EmailValues) {
  struct Case {
    const char* value;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {"user@", "Значение параметра \"Ел. пошта\" заполнено некорректно!"},
      {"@host", "Значение параметра \"Ел. пошта\" заполнено некорректно!"},
      {"a@b@c", "Значение параметра \"Ел. пошта\" заполнено некорректно!"},
      {"a@", "Значение параметра \"Ел. пошта\" заполнено некорректно!"},
      {"ab@c", nullptr},
      {"a{b@c", "Значение параметра \"Ел. пошта\" не может содержать символ '{'!"},
      {"ab@c~", "Значение параметра \"Ел. пошта\" не может содержать символ '~'!"},
      {"пошта@приклад.укр", nullptr},  // characters from 0x80 pass
      {"", nullptr},                   // an optional field may stay empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A new form for each value, so neither text nor focus left by a refused one reaches the next.
    make();
    editor("email")->setText(QString::fromUtf8(c.value));
    std::vector<std::string> texts;
    EXPECT_EQ(accept(&texts), c.message == nullptr);
    if (c.message) {
      // Guards the texts[0] below. Being an ASSERT, it leaves the whole test on failure, so the
      // remaining cases don't run.
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], c.message);
    } else {
      // The streamed texts[0] is evaluated only when the expectation fails, that is, when there is
      // an element to read.
      EXPECT_TRUE(texts.empty()) << texts[0];
    }
  }
}

// Covers the checks that need no special input format. The expected messages call the fields
// "Полное имя" and "Attribute 14", not by the captions "Повне ім'я" and "Код" given in kFields, so
// changing those captions alone doesn't change these texts.
TEST_F(OwnerEditorTest, RequiredAlternativeAndLimitedFields) {
  struct Case {
    const char* what;
    std::function<void(TEditUserParmsForm*)> edit;
    const char* message;  // null: accepted
  };
  // The limit counts characters, not bytes: ten Cyrillic letters take 20 bytes in UTF-8 and pass,
  // while eleven ASCII digits take 11 bytes and fail.
  const Case cases[] = {
      {"all filled", [](TEditUserParmsForm*) {}, nullptr},
      {"common name empty", [](TEditUserParmsForm* f) { f->editorOf("CN")->clear(); },
       "Параметр \"Полное имя\" должен быть обязательно заполнен!"},
      {"ten characters", [](TEditUserParmsForm* f) { f->editorOf("velmarAttr14")->setText("1234567890"); }, nullptr},
      {"eleven characters",
       [](TEditUserParmsForm* f) { f->editorOf("velmarAttr14")->setText("12345678901"); },
       "Значение параметра \"Attribute 14\" должно быть длиной не больше 10 символов!"},
      {"ten Cyrillic letters", [](TEditUserParmsForm* f) { f->editorOf("velmarAttr14")->setText("абвгдежзий"); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make();
    c.edit(form_.get());
    std::vector<std::string> texts;
    EXPECT_EQ(accept(&texts), c.message == nullptr);
    if (c.message) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], c.message);
      // The failing field has the focus, on the owner page.
      EXPECT_EQ(form_->tree()->currentItem()->text(0), QString::fromUtf8("Параметры владельца"));
    } else {
      EXPECT_TRUE(texts.empty()) << texts[0];
      // make() set the flag word to 0, so the bit can't come from the test's own options.
      EXPECT_TRUE(maker_->options() & reqmaker::kGenerateSignKeys);
    }
  }

  // The organisation may be left empty when its alternative, an e-mail
  // address in the subject's alternative name, is given.
  auto withAlternative = [](const char* email) {
    // Captures the pointer by value, because the returned function outlives this call; the string
    // literals passed in last for the whole program.
    return [email](TCRequestParamMaker& m) {
      // The standard field is optional ("O?~"). Clearing its flags makes it required, so that an
      // empty organisation is refused unless the alternative list below saves it.
      m.nameList().findByName("O", false)->setFlags(0);
      m.nameList().findByName("O", false)->setAltList("email");
      TCXEditsEntry* san = m.editExtensions().addEntry("subjectAltName?set:email");
      // An ASSERT returns only from this lambda, not from the test, and it compiles here because
      // the lambda returns void.
      ASSERT_NE(san, nullptr);
      if (*email) san->findByName("email", true)->setValue(email);
    };
  };
  make(keychangetest::kProfileId, {}, 0, withAlternative(""));
  std::vector<std::string> texts;
  EXPECT_FALSE(accept(&texts));
  ASSERT_EQ(texts.size(), 1u);
  // rfind with position 0 tests for a prefix. Only the start and the end of the message are fixed;
  // the naming of the alternative between them is left open.
  EXPECT_EQ(texts[0].rfind("Один из параметров: \"Организация,", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("\", должен быть обязательно заполнен!"), std::string::npos) << texts[0];
  make(keychangetest::kProfileId, {}, 0, withAlternative("o@example.org"));
  EXPECT_TRUE(accept(&texts)) << (texts.empty() ? "" : texts[0]);
}

// One form goes through all the localities, and the list alternates between Kyiv and other cities,
// so each step has to flip the region's state, and both spellings "Київ" and "м. Київ" are seen to
// switch it off.
TEST_F(OwnerEditorTest, KyivLocalityReleasesTheRegion) {
  make();
  TCompoundEdit* region = editor("ST");
  ASSERT_TRUE(region->isEnabled());
  EXPECT_EQ(region->text(), QString::fromUtf8("Львівська"));
  struct Case {
    const char* locality;
    bool regionOn;
  };
  for (const Case& c : {Case{"Київ", false}, Case{"Львів", true}, Case{"м. Київ", false}, Case{"Одеса", true}}) {
    SCOPED_TRACE(c.locality);
    // typeText only sends key presses and replaces nothing, so the previous city has to go first.
    editor("L")->clear();
    keychangetest::typeText(editor("L"), QString::fromUtf8(c.locality));
    EXPECT_EQ(region->isEnabled(), c.regionOn);
    if (!c.regionOn) {
      // Switching the region off also empties it, so the "Львівська" it was loaded with can't go
      // into the request beside Kyiv.
      EXPECT_TRUE(region->text().isEmpty());
    }
  }
  // A region released by Kyiv is not required.
  maker_->nameList().findByName("ST", false)->setFlags(0);
  // The loop ended on "Одеса" with the region enabled, so this change, made by setText and not by
  // keys, must switch it off again for the now required region to be excused.
  editor("L")->setText(QString::fromUtf8("Київ"));
  EXPECT_TRUE(accept());
  guitest::saveScreenshot(form_.get(), "keychange-editor-kyiv");
}

// Profiles 20, 21 and 22 put 1, 2 or 3 in place of the fourth digit after the last dash: for 20,
// "ABC-1234X" becomes "ABC-1231X"; for 22, "A-B-0000" becomes "A-B-0003". With only three digits,
// without a dash, or under another profile such as 7, the number stays as it was.
TEST_F(OwnerEditorTest, ServiceCertificateSerialNumber) {
  struct Case {
    int profile;
    const char* value;
    const char* shown;
  };
  const Case cases[] = {
      {20, "ABC-1234X", "ABC-1231X"}, {21, "ABC-1234X", "ABC-1232X"}, {22, "A-B-0000", "A-B-0003"},
      {20, "ABC-123", "ABC-123"},     {20, "ABC1234X", "ABC1234X"},   {7, "ABC-1234X", "ABC-1234X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.profile) + " " + c.value);
    // The number is set on the entry before the form loads, so the rule is seen to act on loading,
    // without any typing. Capturing c by reference is fine because make() calls the function
    // before it returns.
    make(c.profile, {}, 0, [&c](TCRequestParamMaker& m) {
      m.nameList().findByName("serialNumber", false)->setValue(c.value);
    });
    EXPECT_EQ(editor("serialNumber")->text(), QString::fromUtf8(c.shown));
  }
}

// The order of the fields decides the direction. With the common name on top, its first word goes
// to the surname and the rest to the given names; with the common name below them, it is put
// together from the two.
TEST_F(OwnerEditorTest, CommonNameAndNames) {
  make();
  editor("CN")->clear();
  keychangetest::typeText(editor("CN"), QString::fromUtf8("Шевченко Тарас Григорович"));
  EXPECT_EQ(editor("SN")->text(), QString::fromUtf8("Шевченко"));
  EXPECT_EQ(editor("GN")->text(), QString::fromUtf8("Тарас Григорович"));
  editor("CN")->clear();
  keychangetest::typeText(editor("CN"), QString::fromUtf8("Франко"));
  EXPECT_EQ(editor("SN")->text(), QString::fromUtf8("Франко"));

  // Names above the common name make it; typed characters are filtered.
  make(keychangetest::kProfileId, {"SN|Прізвище", "GN|Ім'я", "CN|Повне ім'я"});
  // The digit is dropped as it is typed, leaving "Шевченко".
  keychangetest::typeText(editor("SN"), QString::fromUtf8("Шевч3енко"));
  EXPECT_EQ(editor("CN")->text(), QString()) << "no given names yet";
  // Letters, hyphen, full stop, space and apostrophe stay; the underscore and the exclamation mark
  // at the end are dropped. The common name is built from the filtered text.
  keychangetest::typeText(editor("GN"), QString::fromUtf8("Тарас-Ґ. 'І'_!"));
  EXPECT_EQ(editor("SN")->text(), QString::fromUtf8("Шевченко"));
  EXPECT_EQ(editor("GN")->text(), QString::fromUtf8("Тарас-Ґ. 'І'"));
  EXPECT_EQ(editor("CN")->text(), QString::fromUtf8("Шевченко Тарас-Ґ. 'І'"));
  guitest::saveScreenshot(form_.get(), "keychange-editor-names");
}

// A filled register number turns the passport field into an ID-card number with a mask of nine
// digits and another label; emptying it brings both back.
TEST_F(OwnerEditorTest, RegisterNumberSwitchesThePassportToTheIdCard) {
  make(keychangetest::kProfileId,
       {"CN|Повне ім'я=Іван", "unzr?~str|УНЗР", "velmarPSPNumber?~str|Паспорт"}, 0,
       [](TCRequestParamMaker& m) { m.nameList().findByName("velmarPSPNumber", false)->setInputMask(">LL 999999;0;_"); });
  TCompoundEdit* passport = editor("velmarPSPNumber");
  QLabel* label = form_->editorsBox()->labelOf(passport);
  ASSERT_NE(label, nullptr);
  // Mask and label are kept before any typing, since the switch replaces both and the end of the
  // test compares with them.
  const QString ownMask = passport->editMask();
  const QString ownLabel = label->text();
  // The passport is filled before the register number, so that the switch has something to clear.
  QTest::keyClicks(passport, "AB123456");
  QTest::keyClicks(editor("unzr"), "19900101-12345");
  EXPECT_TRUE(form_->idCardForm());
  EXPECT_EQ(passport->editMask(), QString("!999999999;0;_"));
  EXPECT_EQ(label->text(), QString::fromUtf8("№ ID-карты:"));
  EXPECT_TRUE(passport->getTextValue().isEmpty()) << "cleared at the switch";
  editor("unzr")->clear();
  EXPECT_FALSE(form_->idCardForm());
  EXPECT_EQ(passport->editMask(), ownMask);
  EXPECT_EQ(label->text(), ownLabel);
}

// The passport number is copied to the tax number only when the tax field stands above it, is
// required and is empty. Cyrillic letters arrive as Latin capitals: "ав123456" gives "AV123456".
TEST_F(OwnerEditorTest, PassportNumberProposesTheTaxNumber) {
  struct Case {
    std::vector<const char*> fields;
    const char* taxBefore;
    const char* taxAfter;
  };
  const Case cases[] = {
      {{"CN|Повне ім'я=Іван", "DRFOU_Code|ІПН", "velmarPSPNumber?~str|Паспорт"}, "", "AV123456"},
      {{"CN|Повне ім'я=Іван", "DRFOU_Code|ІПН", "velmarPSPNumber?~str|Паспорт"}, "1234567890", "1234567890"},
      {{"CN|Повне ім'я=Іван", "velmarPSPNumber?~str|Паспорт", "DRFOU_Code|ІПН"}, "", ""},  // tax field below
      {{"CN|Повне ім'я=Іван", "DRFOU_Code?~|ІПН", "velmarPSPNumber?~str|Паспорт"}, "", ""},  // tax field optional
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fields[1]) + " " + c.taxBefore);
    make(keychangetest::kProfileId, c.fields);
    editor("DRFOU_Code")->setText(c.taxBefore);
    // Pasted: the rule runs on each change while the tax number is empty.
    QApplication::clipboard()->setText(QString::fromUtf8("ав123456"));
    // Pasting brings the Cyrillic text in as one change; QTest's key clicks can't type such
    // letters.
    QTest::keyClick(editor("velmarPSPNumber"), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor("DRFOU_Code")->text(), QString(c.taxAfter));
  }
  // Typed key by key, the proposal follows every key; a tax number the user
  // wrote himself stays.
  make(keychangetest::kProfileId, {"CN|Повне ім'я=Іван", "DRFOU_Code|ІПН", "velmarPSPNumber?~str|Паспорт"});
  // After the first key the tax field already holds "A", yet it must go on to "AB" and finally
  // "AB123", so a field holding the last proposal still counts as free.
  QTest::keyClicks(editor("velmarPSPNumber"), "ab123");
  EXPECT_EQ(editor("DRFOU_Code")->text(), QString("AB123"));
  editor("DRFOU_Code")->setText("1234567890");
  QTest::keyClicks(editor("velmarPSPNumber"), "4");
  EXPECT_EQ(editor("DRFOU_Code")->text(), QString("1234567890"));
}

// Moving to another tree node checks the page being left, so a bad value holds the user there. The
// values must also survive the change of page, although the editors of the page left are gone
// meanwhile.
TEST_F(OwnerEditorTest, TreeOfOwnerDataAndExtensions) {
  make(keychangetest::kProfileId, {}, 0, [](TCRequestParamMaker& m) {
    TCXEditsEntry* san = m.editExtensions().addEntry("subjectAltName?set:email,DNS");
    ASSERT_NE(san, nullptr);
    // The optional bit is added to the flags addEntry set, not put in their place, so that only
    // the common name can be at fault below.
    san->setFlags(san->getFlags() | xefOptional);
  });
  QTreeWidget* tree = form_->tree();
  // Stops the test here if a node is missing, as topLevelItem(1) would then be null.
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* extensions = tree->topLevelItem(1);
  EXPECT_EQ(extensions->text(0), QString::fromUtf8("Дополнения X.509"));
  ASSERT_EQ(extensions->childCount(), 1);
  // A required field left empty keeps the owner node.
  editor("CN")->clear();
  {
    // Kept in a block of its own, so that this expected message isn't collected by the catcher for
    // the rest of the test.
    keychangetest::MessageCatcher catcher;
    tree->setCurrentItem(extensions->child(0));
    ASSERT_EQ(catcher.texts.size(), 1u);
    EXPECT_EQ(catcher.texts[0], "Параметр \"Полное имя\" должен быть обязательно заполнен!");
  }
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  // Filled: the extension's node shows its fields; the group node selects its first child.
  keychangetest::MessageCatcher unexpected;
  // From here on a message is an error: the catcher above closes it, so the test goes on and
  // reports its text at the end instead of hanging.
  editor("CN")->setText(QString::fromUtf8("Петренко Іван"));
  tree->setCurrentItem(tree->topLevelItem(0));
  tree->setCurrentItem(extensions);
  EXPECT_EQ(tree->currentItem(), extensions->child(0));
  EXPECT_EQ(form_->editorOf("CN"), nullptr);
  tree->setCurrentItem(tree->topLevelItem(0));
  EXPECT_EQ(editor("CN")->text(), QString::fromUtf8("Петренко Іван"));
  EXPECT_TRUE(unexpected.texts.empty()) << unexpected.joined();
}

// The button follows the two password fields: it is on only when both agree and the length is
// within the limits the environment sets, 8 to 32 characters. "Abcdef1" has seven and keeps it off
// even when confirmed.
TEST_F(OwnerEditorTest, AcceptWaitsForThePasswordPolicyAndConfirmation) {
  make(keychangetest::kProfileId, {}, reqmaker::kAskNewPassword | reqmaker::kChangePasswordTitle);
  ASSERT_FALSE(form_->passwordGroup()->isHidden());
  EXPECT_EQ(form_->passwordGroup()->title(), QString::fromUtf8("Смена пароля"));
  struct Case {
    const char* password;
    const char* confirmation;
    bool enabled;
  };
  const Case cases[] = {
      {"", "", false},          {"Abcdef1", "Abcdef1", false},    // one short of the minimum
      {"Abcdef12", "Abcdef1", false}, {"Abcdef12", "Abcdef13", false},
      {"Abcdef12", "Abcdef12", true}, {"Пароль-12", "Пароль-12", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    // Both fields are emptied because typeText adds to what is there; the button's state then
    // depends on this case alone.
    form_->passwordEdit()->clear();
    form_->passwordConfirm()->clear();
    keychangetest::typeText(form_->passwordEdit(), QString::fromUtf8(c.password));
    keychangetest::typeText(form_->passwordConfirm(), QString::fromUtf8(c.confirmation));
    EXPECT_EQ(form_->acceptButton()->isEnabled(), c.enabled);
  }
  // The loop left its last pair in the fields, and the password comes out as UTF-8.
  EXPECT_STREQ(form_->takePassword().c_str(), "Пароль-12");
  // Characters of four UTF-8 bytes are taken whole, however many bytes.
  QString wide;
  // Each character takes two UTF-16 units and four UTF-8 bytes, so 32 of them make a QString of
  // length 64 and a password of 32 * 4 = 128 bytes. A limit applied to units or bytes would cut it
  // short.
  for (int i = 0; i < 32; ++i) wide += QString::fromUcs4(U"\U0001D11E", 1);
  form_->passwordEdit()->setText(wide);
  EXPECT_EQ(form_->takePassword().size(), 128u);
  guitest::saveScreenshot(form_.get(), "keychange-editor-password");
  // Without the password group "Принять" is always on.
  make();
  EXPECT_TRUE(form_->passwordGroup()->isHidden());
  EXPECT_TRUE(form_->acceptButton()->isEnabled());
}

// The password group states the policy's rule; a new password that fails it
// keeps the form open with the rule, a good one closes it.
TEST_F(OwnerEditorTest, NewPasswordPassesThePolicyBeforeTheKeysAreMade) {
  make(keychangetest::kProfileId, {}, reqmaker::kAskNewPassword);
  EXPECT_EQ(form_->passwordRuleLabel()->text(), passwordRuleText());
  form_->show();
  // Both have the minimum eight characters and are confirmed correctly, so only the quality rule
  // can refuse them.
  for (const char* weak : {"aaaaaaaa", "12345678"}) {
    SCOPED_TRACE(weak);
    form_->passwordEdit()->setText(weak);
    form_->passwordConfirm()->setText(weak);
    keychangetest::MessageCatcher ok;
    // Closes the form the way a dialog button would; the form itself has to hold back the closing
    // when the policy fails, which is why it must still be visible afterwards.
    form_->done(QDialog::Accepted);
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0], "Пароль имеет плохое качество!\n" + passwordRuleText().toStdString());
    EXPECT_TRUE(form_->isVisible());
  }
  form_->passwordEdit()->setText("Xk7#pq2Lm");
  form_->passwordConfirm()->setText("Xk7#pq2Lm");
  // No catcher is alive here, because a good password must close the form without any message.
  form_->done(QDialog::Accepted);
  EXPECT_EQ(form_->result(), QDialog::Accepted);
}

// The cancel button and Escape ask the same question. Answering no leaves the form open with its
// values; only yes closes it as rejected.
TEST_F(OwnerEditorTest, CancelAsksAndNoKeepsTheValues) {
  make();
  editor("O")->setText(QString::fromUtf8("ТОВ Тест"));
  {
    // Each answer has a catcher in a block of its own, since two alive together would both try to
    // close the message, with different results.
    keychangetest::MessageCatcher no(mrNo);
    QTest::mouseClick(form_->cancelButton(), Qt::LeftButton);
    ASSERT_EQ(no.texts.size(), 1u);
    EXPECT_EQ(no.texts[0], "Отменить генерацию ключей?");
  }
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(editor("O")->text(), QString::fromUtf8("ТОВ Тест"));
  {
    keychangetest::MessageCatcher no(mrNo);
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    EXPECT_EQ(no.texts.size(), 1u);
  }
  EXPECT_TRUE(form_->isVisible());
  {
    keychangetest::MessageCatcher yes(mrYes);
    QTest::mouseClick(form_->cancelButton(), Qt::LeftButton);
  }
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->result(), QDialog::Rejected);
}

// While the editor is open, password requests of the library still reach
// the program's own prompt (the editor answers none with a stored password).
TEST_F(OwnerEditorTest, LibraryPasswordRequestsKeepTheirPrompt) {
  // Static, so the callback can count without capturing anything. It is set back to 0 because a
  // static keeps its value if the test is run again in the same process.
  static int asked = 0;
  asked = 0;
  registerGPCBK(
      [](void*, char* buffer, int size) {
        ++asked;
        snprintf(buffer, static_cast<size_t>(size), "%s", "asked");
        return true;
      },
      nullptr);
  // The form opens after the callback is registered; if it took the prompt over, asked would stay
  // 0.
  make(keychangetest::kProfileId, {}, reqmaker::kAskNewPassword);
  char buffer[33] = {};
  EXPECT_TRUE(getPassSDKDlg(buffer, sizeof buffer, nullptr));
  EXPECT_EQ(asked, 1);
  EXPECT_STREQ(buffer, "asked");
  form_.reset();
  // The registration outlasts the test, so it is withdrawn here, or requests in later tests would
  // be answered with "asked".
  registerGPCBK(nullptr, nullptr);
}

TEST_F(OwnerEditorTest, HiddenPasswordKeysChangeNoField) {
  // A test password is set first, so unchanged fields can't be put down to there being nothing to
  // fill in.
  setTestPassword("Test-Pa55word");
  make(keychangetest::kProfileId, {}, reqmaker::kAskNewPassword);
  // Collects the text of every editor on the page and of both password fields in a fixed order, so
  // two snapshots can be compared as lists.
  auto snapshot = [this] {
    QStringList values;
    for (int i = 0; i < form_->editorsBox()->GetEditorCount(); ++i)
      values << form_->editorsBox()->GetControls(i)->text();
    values << form_->passwordEdit()->text() << form_->passwordConfirm()->text();
    return values;
  };
  const QStringList before = snapshot();
  const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"Ctrl+Alt+1", [&] { QTest::keyClick(form_.get(), Qt::Key_1, ctrlAlt); }},
      {"Ctrl+Alt+3", [&] { QTest::keyClick(form_.get(), Qt::Key_3, ctrlAlt); }},
      {"Ctrl+Alt+N", [&] { QTest::keyClick(form_.get(), Qt::Key_N, ctrlAlt); }},
      {"Ctrl+Alt+1 in the password", [&] { QTest::keyClick(form_->passwordEdit(), Qt::Key_1, ctrlAlt); }},
      {"Ctrl+Alt+3 in the confirmation", [&] { QTest::keyClick(form_->passwordConfirm(), Qt::Key_3, ctrlAlt); }},
      {"Ctrl+Alt+N in the common name", [&] { QTest::keyClick(form_->editorOf("CN"), Qt::Key_N, ctrlAlt); }},
      {"double click", [&] { QTest::mouseDClick(form_->passwordEdit(), Qt::LeftButton); }},
  };
  // The cases share one form and one starting snapshot, so text let in by an earlier case would
  // also show in the later ones; the first failure is the one to look at.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_EQ(snapshot(), before);
  }
  // Clears the setting for the tests that follow. The checks of this test are EXPECTs, which don't
  // return early, so a failed one doesn't skip this line.
  setTestPassword(nullptr);
}

}  // namespace ownereditor
}  // namespace
