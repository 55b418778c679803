// Form translation: a form built in Russian shown in Ukrainian from a small
// translation file (CR LF, trailing blanks, backslash-n, kept selections),
// the language checks, markers on other forms, the language menu, and the
// single-text functions.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "ctxviewer/components/TCheckBoxes.h"
#include "ctxviewer/framework/FormsTranslation.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/translate.h"

// A radio group: replacing its items resets the selection.
class TestRadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ items WRITE setItems)
  Q_PROPERTY(int ItemIndex MEMBER itemIndex)
 public:
  using QGroupBox::QGroupBox;
  QStringList items() const { return items_; }
  void setItems(const QStringList& items) {
    items_ = items;
    // Dropping the index makes a lost selection visible: whoever replaces the items has to read
    // ItemIndex before and write it back afterwards.
    itemIndex = -1;
  }
  // Q_PROPERTY with MEMBER exposes this field by name, so code that knows just the meta-object can
  // save and restore it.
  int itemIndex = -1;

 private:
  QStringList items_;
};

namespace {

// A section line with the language number and name is followed by one pair per line, source and
// translation split by a tab. A doubled backslash in this literal is one in the file, so the
// button's entry holds backslash-n, while the hint's translation holds two backslashes before the
// n. Both are expected to become a single line break. The "|4" and "|8" endings are part of the
// text that is looked up.
const char* const kTranslations =
    "[2 Українська]\n"
    "Главная форма\tГоловна форма\n"
    "Открыть\tВідкрити\n"
    "Файл\\nоткрыт\tФайл\\nвідкрито\n"
    "Подсказка\tПідказка\\\\nдругий рядок\n"
    "Медленно\tПовільно\n"
    "Быстро\tШвидко\n"
    "Страница\tСторінка\n"
    "Чтение|4\tЧитання|4\n"
    "Запись|8\tЗапис|8\n"
    "Да\tТак\n"
    "Нет\tНі\n"
    "Вид\tВигляд\n";

void loadUkrainian() {
  std::string path = guitest::tempRoot() + "/forms.transl";
  // The unnamed stream is destroyed at the end of this statement, which closes the file, so the
  // text is complete before initTranslationSystem reads it.
  std::ofstream(path) << kTranslations;
  ASSERT_EQ(initTranslationSystem(path.c_str(), VLM_LANG_UKRAINIAN), VLM_LANG_UKRAINIAN);
}

// The language is process-wide: each case starts and ends without one.
class FormTranslation : public ::testing::Test {
 protected:
  void TearDown() override { vlmResetTranslations(VLM_LANG_NONE); }
};

QString u(const char* text) { return QString::fromUtf8(text); }

// The widgets are children of the form member and are destroyed with it. Each text is chosen to
// need one particular rule of the lookup, and each selection is the second entry, so that a reset
// to the first or to none would be noticed.
struct RussianForm {
  QWidget form;
  TCFormTranslator* translator;
  QLabel* label;
  QPushButton* button;
  QComboBox* combo;
  TestRadioGroup* radio;
  TCheckBoxes* boxes;
  QTabWidget* tabs;
  RussianForm() {
    form.setObjectName("MainForm");
    form.setWindowTitle(u("Главная форма"));
    // The translator is made before the other children and still finds them, because it does its
    // work when the form is first shown and not when it is constructed.
    translator = new TCFormTranslator(&form);
    // The two trailing blanks are not in the file's entry. The text must be found without them,
    // and the translation appears without them too.
    label = new QLabel(u("Открыть  "), &form);
    label->setToolTip(u("Строка\\nдве"));  // untranslated, still two lines
    // Here the break is a real CR LF, while the file has backslash-n. Both must count as the same
    // text for the lookup to succeed.
    button = new QPushButton(u("Файл\r\nоткрыт"), &form);
    button->setToolTip(u("Подсказка"));
    button->move(0, 30);
    combo = new QComboBox(&form);
    combo->addItems({u("Медленно"), u("Быстро")});
    combo->setCurrentIndex(1);
    combo->move(0, 80);
    radio = new TestRadioGroup(u("Вид"), &form);
    radio->setItems({u("Да"), u("Нет")});
    radio->itemIndex = 1;
    radio->setGeometry(0, 110, 150, 40);
    boxes = new TCheckBoxes(&form);
    boxes->setGeometry(160, 0, 150, 80);
    boxes->SetStrings({u("Чтение|4"), u("Запись|8")});
    // The argument is a mask built from the numbers after the bar, so 8 ticks the second box. The
    // translated items keep these numbers, which lets the same mask be read back.
    boxes->SetChecked(8);
    tabs = new QTabWidget(&form);
    tabs->addTab(new QWidget, u("Страница"));
    tabs->setGeometry(160, 90, 150, 60);
    form.resize(320, 160);
  }
};

TEST_F(FormTranslation, RussianFormAppearsInUkrainian) {
  loadUkrainian();
  RussianForm f;
  EXPECT_EQ(f.form.windowTitle(), u("Главная форма"));  // nothing before the first show
  f.form.show();
  EXPECT_EQ(f.form.windowTitle(), u("Головна форма"));
  EXPECT_EQ(f.label->text(), u("Відкрити"));
  // This hint has no entry in the file. It keeps its Russian words, but its backslash-n still
  // becomes a line break.
  EXPECT_EQ(f.label->toolTip(), u("Строка\nдве"));
  EXPECT_EQ(f.button->text(), u("Файл\nвідкрито"));
  EXPECT_EQ(f.button->toolTip(), u("Підказка\nдругий рядок"));
  EXPECT_EQ(f.combo->itemText(0), u("Повільно"));
  EXPECT_EQ(f.combo->currentIndex(), 1);
  EXPECT_EQ(f.radio->title(), u("Вигляд"));
  EXPECT_EQ(f.radio->items(), QStringList({u("Так"), u("Ні")}));
  // setItems has set the index to -1 in the meantime, so a 1 here shows that the translator put
  // the selection back.
  EXPECT_EQ(f.radio->itemIndex, 1);
  EXPECT_EQ(f.boxes->items(), QStringList({u("Читання|4"), u("Запис|8")}));
  EXPECT_EQ(f.boxes->GetChecked(), 8u);
  EXPECT_EQ(f.tabs->tabText(0), u("Сторінка"));
  EXPECT_TRUE(guitest::matchesGolden(&f.form, "translated_form"));
}

TEST_F(FormTranslation, DesignLanguageAndNoLanguageLeaveTheFormAlone) {
  struct Case {
    int current;
    int design;
  } cases[] = {{VLM_LANG_UKRAINIAN, VLM_LANG_UKRAINIAN}, {VLM_LANG_NONE, VLM_LANG_RUSSIAN}};
  // There are two separate reasons to do nothing: the current language is the one the form was
  // designed in, or no language is set. The second case loads the file first and then resets, so
  // it starts from the same state as the first.
  for (const Case& c : cases) {
    loadUkrainian();
    if (c.current == VLM_LANG_NONE) vlmResetTranslations(VLM_LANG_NONE);
    RussianForm f;
    // The design language must be set before show(), because the first show is when the
    // translation takes place.
    f.translator->setProperty("DefLanguageID", c.design);
    f.form.show();
    EXPECT_EQ(f.form.windowTitle(), u("Главная форма")) << c.current;
    // The trailing blanks are still there, so the text was not even tidied up on the way.
    EXPECT_EQ(f.label->text(), u("Открыть  ")) << c.current;
  }
}

TEST_F(FormTranslation, OtherFormsTranslatedOncePerLanguage) {
  loadUkrainian();
  QWidget mainForm;
  auto* translator = new TCFormTranslator(&mainForm);
  // With markers on, the main translator also serves forms that have none of their own, and leaves
  // a marker child in each as a sign that it is done.
  translator->setProperty("UseMarkers", true);
  ASSERT_EQ(TCFormTranslator::mainTranslator(), translator);
  mainForm.show();

  QWidget other;
  other.setWindowTitle(u("Главная форма"));
  auto* label = new QLabel(u("Открыть"), &other);
  // A form of this kind is translated when it becomes active. Activation arrives later from the
  // window system, so the helper waits for it before the texts are checked.
  auto activate = [](QWidget* w) {
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  };
  activate(&other);
  EXPECT_EQ(other.windowTitle(), u("Головна форма"));
  EXPECT_EQ(label->text(), u("Відкрити"));
  // Putting the Russian text back makes a second translation visible. The main form is activated
  // in between so that the other form receives a new activation.
  label->setText(u("Открыть"));
  activate(&mainForm);
  activate(&other);
  EXPECT_EQ(label->text(), u("Открыть"));  // once per language
  EXPECT_EQ(other.findChildren<TCFormTranslMarker*>().size(), 1);

  // A form with a translator of its own is left to it.
  QWidget own;
  auto* ownTranslator = new TCFormTranslator(&own);
  // This translator is told that the form is already in Ukrainian and so changes nothing. If the
  // label came out translated, the main translator would have stepped in.
  ownTranslator->setProperty("DefLanguageID", VLM_LANG_UKRAINIAN);
  auto* ownLabel = new QLabel(u("Открыть"), &own);
  activate(&own);
  EXPECT_EQ(ownLabel->text(), u("Открыть"));
  EXPECT_TRUE(own.findChildren<TCFormTranslMarker*>().isEmpty());
}

TEST_F(FormTranslation, LanguageMenu) {
  loadUkrainian();
  QWidget form;
  QMenu menu;
  auto* translator = new TCFormTranslator(&form);
  translator->setProperty("Active", true);
  translator->setProperty("SelectLanguageMenuItem", QVariant::fromValue(&menu));
  std::vector<QString> notices;
  // The handler collects the notices, so the test can count them after each click.
  translator->OnMessage = [&notices](const QString& text, int, unsigned) { notices.push_back(text); };
  form.show();
  QList<QAction*> items = menu.actions();
  ASSERT_EQ(items.size(), 2);
  // The order of the two entries is not relied on. Each is recognised by the language number kept
  // in its data.
  QAction* russian = items[0]->data().toInt() == VLM_LANG_RUSSIAN ? items[0] : items[1];
  QAction* ukrainian = russian == items[0] ? items[1] : items[0];
  EXPECT_TRUE(ukrainian->isChecked());
  EXPECT_FALSE(russian->isChecked());

  // A real click is sent instead of triggering the action. The menu has to be open for its item
  // positions to be valid, and popup() returns at once where exec() would block the test.
  auto click = [&menu](QAction* item) {
    menu.popup(QPoint(0, 0));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(item).center());
  };
  click(ukrainian);  // the language shown: stored, no notice
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(ukrainian->isChecked());
  click(russian);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], u("Языковые изменения вступят в силу после перезагрузки программы!"));
  // The default -5 is neither of the two languages, so a match proves that the choice was really
  // stored.
  EXPECT_EQ(getStoredLanguageID(-5), VLM_LANG_RUSSIAN);
  // Qt ticks a checkable item by itself when it is clicked, so the menu has to move the mark back
  // to the language still in force.
  EXPECT_TRUE(ukrainian->isChecked());  // applies from the next start
  EXPECT_FALSE(russian->isChecked());
  EXPECT_EQ(getCurrentLanguageID(), VLM_LANG_UKRAINIAN);
  click(ukrainian);  // the language shown takes the choice back, without a notice
  EXPECT_EQ(notices.size(), 1u);
  EXPECT_EQ(getStoredLanguageID(-5), VLM_LANG_UKRAINIAN);
  EXPECT_TRUE(ukrainian->isChecked());
  EXPECT_FALSE(russian->isChecked());
}

TEST_F(FormTranslation, SingleTextsAndPropertyNames) {
  loadUkrainian();
  QString untranslated = u("Непереведённый текст");
  // The data pointers are compared, not the characters: a text without a translation must come
  // back sharing the same buffer, with no copy made.
  EXPECT_EQ(vlmTranslateStringW(untranslated).constData(), untranslated.constData());
  EXPECT_EQ(vlmTranslateStringW(u("Открыть")), u("Відкрити"));
  EXPECT_EQ(vlmTranslateStringAS(TCString("Открыть")), TCString("Відкрити"));

  QWidget form;
  auto* translator = new TCFormTranslator(&form);
  // Names are matched without regard to case, blanks around them are dropped, and a repeated name
  // counts once in its first spelling, so "hint" stays and "HINT" goes. The result does not follow
  // the order of the input.
  translator->setProperty("PropsToChange", "hint, Caption,HINT,Items");
  EXPECT_EQ(translator->property("PropsToChange").toString(), QString("Caption,hint,Items"));

  // A tree made at run time, with only Hint to change.
  translator->setProperty("PropsToChange", "Hint");
  QWidget frame;
  auto* label = new QLabel(u("Открыть"), &frame);
  label->setToolTip(u("Открыть"));
  // The frame has no translator and is never shown, so this call alone translates it. It follows
  // the list set above, which is why the hint changes and the label's text does not.
  translateComponentProperties(&frame);
  EXPECT_EQ(label->text(), u("Открыть"));
  EXPECT_EQ(label->toolTip(), u("Відкрити"));
}

}  // namespace

#include "forms_translation_test.moc"
