// The interface languages: the language menu lists them and keeps the choice
// in the settings file, and the program's next start applies it; every form,
// dialog and message of the program shows each text in the language it was
// started in (Russian, the source, or Ukrainian from the shipped translation
// file), apart from the texts that are the same in both on purpose. The
// language is set up as the program sets it up at its start.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "container_view_fixture.h"
#include "api/flatapi/VyX509Texts.h"
#include "core/common/result_codes.h"
#include "core/common/shared_texts.h"
#include "core/profiles/profile_descriptor.h"
#include "core/x509/certs_chain.h"
#include "ctxviewer/model/LogGrabber.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/model/TCHSMTokens.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TCRLContentFrame.h"
#include "ctxviewer/model/TCRequestParamMaker.h"
#include "ctxviewer/app/TChainViewForm.h"
#include "ctxviewer/app/TEditUserParmsForm.h"
#include "ctxviewer/app/THSMTokensForm.h"
#include "ctxviewer/app/THsmTokenPropsDlg.h"
#include "ctxviewer/app/THsmTokenUnlockDlg.h"
#include "ctxviewer/app/TLogGrabViewForm.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TSelDevForm.h"
#include "ctxviewer/app/TViewPrivatesFrame.h"
#include "ctxviewer/app/TVyXCViewerConfigForm.h"
#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/app/start_language.h"
#include "ctxviewer/components/DbgParsDialog.h"
#include "ctxviewer/components/FindInListViewWindow.h"
#include "ctxviewer/components/FindStringForm.h"
#include "ctxviewer/components/SortListParsWindow.h"
#include "ctxviewer/components/TCAdvancedListView.h"
#include "ctxviewer/config/TCUpdateParsDlg.h"
#include "ctxviewer/config/object_list.h"
#include "ctxviewer/config/object_list_editor.h"
#include "ctxviewer/framework/GUIStyle.h"
#include "ctxviewer/framework/MakePasswordForm.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/TCStringList.h"
#include "rtl/log.h"
#include "rtl/settings.h"
#include "rtl/translate.h"
#include "tests/support/file_contents.h"

namespace {

const char* const kTranslationFile = VY_TEST_BIN_DIR "/VyX509Translations.transl";

// Texts shown as they are in both languages: names, abbreviations, protocol
// and standard names, the languages' own names.
const std::set<std::string> kSameInBothLanguages = {
    "jCMP", "iCMP", "HSM", "OK", "ЦСК", "УКР", "Українська", "Русский",
};

// Words only Russian writes (Ukrainian spells them otherwise), for texts
// composed at run time that the file cannot hold whole.
const char* const kRussianOnlyWords[] = {
    "и", "или", "что", "нет", "да", "ошибка", "сертификат", "сертификата", "сертификатов", "ключей", "владелец",
    "владельца", "файл не", "загрузка", "запись", "сохранить", "удалить", "открыть", "выполнить", "действует",
    "издатель", "подпись", "расширения", "алгоритм ЭП", "отсутствует", "успешно", "регистрация",
};

std::string normalized(QString text) {
  text.remove('&');
  return text.trimmed().toStdString();
}

bool hasCyrillic(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x400 && c.unicode() <= 0x4FF) return true;
  return false;
}

// Letters only one of the two languages writes.
bool hasAnyOf(const QString& text, const char* letters) {
  for (const QChar c : QString::fromUtf8(letters))
    if (text.contains(c, Qt::CaseInsensitive)) return true;
  return false;
}

QString russianOnlyWord(const QString& text) {
  for (const char* word : kRussianOnlyWords) {
    const QRegularExpression re(QString("(^|[^\\x{400}-\\x{4FF}])") + QString::fromUtf8(word) + "($|[^\\x{400}-\\x{4FF}])",
                                QRegularExpression::CaseInsensitiveOption);
    if (re.match(text).hasMatch()) return QString::fromUtf8(word);
  }
  return {};
}

// The Ukrainian texts of the translation file, normalised, each line of a
// text on its own as well.
std::set<std::string> ukrainianTexts() {
  std::set<std::string> out;
  std::ifstream in(kTranslationFile);
  bool ukrainian = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[", 0) == 0) ukrainian = line.rfind("[2", 0) == 0;
    const size_t tab = line.find('\t');
    if (!ukrainian || tab == std::string::npos) continue;
    const QString text = QString::fromUtf8(line.substr(tab + 1)).replace("\\n", "\n").remove("\\r");
    out.insert(normalized(text));
    for (const QString& part : text.split(QRegularExpression("[\n|]"))) out.insert(normalized(part));
  }
  return out;
}

// The Ukrainian formats of the file as patterns, each conversion standing
// for any text: a text made from one is of the file too.
std::vector<QRegularExpression> ukrainianFormats() {
  std::vector<QRegularExpression> out;
  const QRegularExpression conversion("%(\\d+|[-+ #0]*\\d*(\\.\\d+)?[hlLqjzt]*[a-zA-Z])");
  for (const std::string& text : ukrainianTexts()) {
    const QString format = QString::fromStdString(text);
    if (!format.contains(conversion)) continue;
    QStringList parts;
    for (const QString& part : format.split(conversion)) parts << QRegularExpression::escape(part);
    out.emplace_back("^" + parts.join(".*") + "$", QRegularExpression::DotMatchesEverythingOption);
  }
  return out;
}

bool madeFromAFormat(const QString& text) {
  static const std::vector<QRegularExpression> formats = ukrainianFormats();
  for (const QRegularExpression& f : formats)
    if (f.match(text).hasMatch()) return true;
  return false;
}

// Puts the stored language back as it was (or none) at its end, and the
// process back to the source texts.
class StoredLanguageGuard {
 public:
  StoredLanguageGuard() : was_(rtlSettings().exists("Language", "ID")), value_(getStoredLanguageID()) {}
  ~StoredLanguageGuard() {
    if (was_) storeLanguageID(value_);
    else rtlSettings().deleteValue("Language", "ID");
    VyX_IntTranslations(VLM_LANG_RUSSIAN, 0);
    // Qt's own texts back in Qt's language, as the other tests read them.
    installQtTranslations(VLM_LANG_ENGLISH);
  }
  StoredLanguageGuard(const StoredLanguageGuard&) = delete;
  StoredLanguageGuard& operator=(const StoredLanguageGuard&) = delete;

 private:
  bool was_;
  int value_;
};

// One visible text and where it was read.
struct Seen {
  std::string where;
  QString text;
  bool composed;  // a long text made at run time (a view, a message): checked by its letters and words only
};

// Shown in the window: hidden neither itself nor by a parent, a page of a
// stack (a tab's page) counting as shown.
bool shownIn(QWidget* w, QWidget* window) {
  for (QWidget* p = w; p != nullptr && p != window; p = p->parentWidget()) {
    if (!p->isHidden()) continue;
    if (qobject_cast<QStackedWidget*>(p->parentWidget()) == nullptr) return false;
  }
  return true;
}

QString plain(const QString& text) {
  return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// The texts a user reads in a window: its title, labels, buttons, group and
// tab titles, column headers, tree items, its menus and actions, tool tips,
// and the text of its views.
void readWindow(QWidget* window, const std::string& where, std::vector<Seen>& out) {
  auto add = [&](const QString& text, bool composed = false) { out.push_back({where, text, composed}); };
  add(window->windowTitle());
  for (QLabel* w : window->findChildren<QLabel*>())
    if (shownIn(w, window)) add(plain(w->text()), Qt::mightBeRichText(w->text()));
  for (QAbstractButton* w : window->findChildren<QAbstractButton*>())
    if (shownIn(w, window)) add(w->text());
  for (QGroupBox* w : window->findChildren<QGroupBox*>())
    if (shownIn(w, window)) add(w->title());
  for (QTabWidget* w : window->findChildren<QTabWidget*>())
    if (shownIn(w, window))
      for (int i = 0; i < w->count(); ++i) add(w->tabText(i));
  for (QHeaderView* h : window->findChildren<QHeaderView*>())
    if (shownIn(h, window) && h->model() != nullptr)
      for (int i = 0; i < h->count(); ++i)
        if (!h->isSectionHidden(i)) add(h->model()->headerData(i, h->orientation()).toString());
  for (QTreeWidget* tree : window->findChildren<QTreeWidget*>()) {
    if (!shownIn(tree, window)) continue;
    std::function<void(QTreeWidgetItem*)> addItem = [&](QTreeWidgetItem* item) {
      for (int c = 0; c < item->columnCount(); ++c) add(item->text(c));
      for (int i = 0; i < item->childCount(); ++i) addItem(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) addItem(tree->topLevelItem(i));
  }
  for (QMenu* m : window->findChildren<QMenu*>()) add(m->title());
  for (QAction* a : window->findChildren<QAction*>())
    if (!a->isSeparator())
      for (const QString& text : {a->text(), a->toolTip(), a->statusTip()}) add(text);
  for (QWidget* w : window->findChildren<QWidget*>())
    if (shownIn(w, window)) add(w->toolTip());
  for (QTextBrowser* b : window->findChildren<QTextBrowser*>())
    if (shownIn(b, window)) add(b->toPlainText(), true);
}

// A form of the table: it is opened as the program opens it, and every
// window it opens modally (a dialog, a message) is read and closed.
struct FormCase {
  const char* name;
  std::function<void(class LanguageFormsTest&)> open;
};

class LanguageFormsTest : public ::testing::TestWithParam<int> {
 public:
  static void SetUpTestSuite() {
    installMessageView();
    pki_ = new viewtest::ViewPki("ec");
    // Container files end in ".pfx" (the open prompt makes every name do so).
    const std::string made = pki_->container();
    container_ = new std::string(made.substr(0, made.rfind('.')) + ".pfx");
    std::filesystem::copy_file(made, *container_, std::filesystem::copy_options::overwrite_existing);
  }
  static void TearDownTestSuite() {
    delete container_;
    delete pki_;
  }

  // Reads the next modal window of the class (a nested one as well) and
  // closes it with the result.
  void readModal(const char* className, const std::string& where, int result = QDialog::Rejected) {
    guitest::onModalOf(className, [this, where, result](QWidget* w) {
      readWindow(w, where, seen_);
      static_cast<QDialog*>(w)->done(result);
    });
  }
  // Every message the action shows is read and answered "no" (or cancelled).
  void readMessagesOf(const std::string& where, const std::function<void()>& action) {
    std::function<void()> arm = [this, where, &arm] {
      guitest::onModalIfAny("TMessageViewForm", [this, where, &arm](QWidget* w) {
        readWindow(w, where, seen_);
        arm();
        static_cast<QDialog*>(w)->done(mrNo);
      });
    };
    guitest::ModalHookScope scope;
    arm();
    action();
  }
  void read(QWidget* window, const std::string& where) {
    window->show();
    QApplication::processEvents();
    readWindow(window, where, seen_);
  }
  // A main window with the test container open in both its views.
  std::unique_ptr<TVyXViewCtxForm> openContainerWindow(const char* password = "pw") {
    auto window = std::make_unique<TVyXViewCtxForm>();
    window->resize(900, 640);
    window->show();
    TViewPrivatesFrame* frame = window->briefFrame();
    frame->finishOpen(frame->csp()->load(container_->c_str(), password));
    return window;
  }

  StoredLanguageGuard language_;
  std::vector<Seen> seen_;
  static viewtest::ViewPki* pki_;
  static std::string* container_;

 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    // As the program starts: the stored language, the shipped translation file.
    ASSERT_TRUE(storeLanguageID(GetParam()));
    ASSERT_EQ(applyStartLanguage(), GetParam());
  }

  // Every text read is of the test's language.
  void expectLanguage() {
    static const std::set<std::string> ukrainian = ukrainianTexts();
    for (const Seen& s : seen_) {
      const std::string text = normalized(s.text);
      if (!hasCyrillic(s.text) || kSameInBothLanguages.count(text) != 0) continue;
      if (GetParam() == VLM_LANG_UKRAINIAN) {
        EXPECT_FALSE(hasAnyOf(s.text, "ыэъё")) << s.where << ": " << text;
        EXPECT_EQ(russianOnlyWord(s.text).toStdString(), "") << s.where << ": " << text;
        // A text of the file, or one made from a format of it.
        if (!s.composed) {
          EXPECT_TRUE(ukrainian.count(text) != 0 || hasAnyOf(s.text, "іїєґ") || madeFromAFormat(QString::fromStdString(text)))
              << s.where << ": " << text;
        }
      } else {
        EXPECT_FALSE(hasAnyOf(s.text, "іїєґ")) << s.where << ": " << text;
      }
    }
  }
};

viewtest::ViewPki* LanguageFormsTest::pki_ = nullptr;
std::string* LanguageFormsTest::container_ = nullptr;

const FormCase kForms[] = {
    {"main_window", [](LanguageFormsTest& t) {
       TVyXViewCtxForm window;
       t.read(&window, "main_window");
     }},
    {"container_brief_and_details", [](LanguageFormsTest& t) {
       auto window = t.openContainerWindow();
       t.read(window.get(), "container_brief");
       window->pageControl()->setCurrentIndex(1);
       t.read(window.get(), "container_details");
     }},
    {"container_prompt_and_refused_password", [](LanguageFormsTest& t) {
       // The open prompt, then the library's text of the refusal in the message the open shows.
       guitest::onModalOf("TNctxLoadPaswordPrompt", [&t](QWidget* w) {
         auto* prompt = static_cast<TNctxLoadPaswordPrompt*>(w);
         readWindow(prompt, "open_prompt", t.seen_);
         prompt->frame()->setPathText(QString::fromStdString(*t.container_));
         prompt->passwordEdit()->setText("wrongpassword");
         prompt->Timer1Timer();
         prompt->okButton()->click();
       });
       TVyX509Csp csp;
       char buffer[kCtxPasswordBufferSize] = {};
       t.readMessagesOf("refused_password",
                        [&] { EXPECT_EQ(loadContainer("", &csp, 0, buffer, "_languageTest"), vyrc::kWrongPassword); });
       EXPECT_EQ(t.seen_.back().where, "refused_password");
     }},
    {"container_messages", [](LanguageFormsTest& t) {
       auto window = t.openContainerWindow();
       for (const char* action : {"actSweep", "actCheckAndChangeKeys", "actChgKeys", "actDelete", "actLockCert"})
         t.readMessagesOf(action, [&] { window->briefFrame()->action(action)->trigger(); });
     }},
    {"about", [](LanguageFormsTest& t) {
       auto window = t.openContainerWindow();
       guitest::onModalOf("TNAboutForm", [&t](QWidget* w) {
         w->findChild<QPushButton*>("Button2")->click();
         readWindow(w, "about", t.seen_);
         static_cast<QDialog*>(w)->reject();
       });
       window->briefFrame()->action("actAbout")->trigger();
     }},
    {"chain_view", [](LanguageFormsTest& t) {
       auto window = t.openContainerWindow();
       TCXCertsChain chain;
       ASSERT_TRUE(window->briefFrame()->buildChain(window->briefFrame()->csp()->getSelfCrt(), chain));
       TChainViewForm form(&chain);
       form.prepare(true, false);
       t.read(&form, "chain_view");
       t.readMessagesOf("chain_verify", [&] { form.action("actVerify")->trigger(); });
     }},
    {"object_view", [](LanguageFormsTest& t) {
       auto window = t.openContainerWindow();
       t.readModal("TKeyViewFormEx", "object_view");
       // Its title names the action, as the certificate's registration does.
       showObject(window->briefFrame()->csp()->getSelfCrt(), true, "Регистрация");
     }},
    {"operation_result", [](LanguageFormsTest& t) {
       TCLogGrabber grabber;
       VY_HLogText(0xC0800018, vlmTranslateString("Пароль имеет плохое качество!"));
       t.readModal("TLogGrabViewForm", "operation_result");
       showGrabbedLines(grabber, kLogViewQuestion | kLogViewTwoButtons, nullptr,
                        vlmTranslateString("Выполнить смену ключей сейчас?"));
     }},
    {"settings", [](LanguageFormsTest& t) {
       TVyXCViewerConfigForm form;
       t.read(&form, "settings");
     }},
    {"new_password", [](LanguageFormsTest& t) {
       TMakePasswordForm form("", nullptr);
       t.read(&form, "new_password");
     }},
    {"container_prompt", [](LanguageFormsTest& t) {
       TNctxLoadPaswordPrompt prompt(trText("Загрузка контейнера %1").arg("user.p12"));
       t.read(&prompt, "container_prompt");
     }},
    {"device_choice", [](LanguageFormsTest& t) {
       TCStringList devices;
       devices.add("HSM_SLtest");
       TSelDevForm form(devices, false, false);
       t.read(&form, "device_choice");
     }},
    {"hsm_tokens", [](LanguageFormsTest& t) {
       THSMTokensForm form;
       t.read(&form, "hsm_tokens");
       TCHSMTokenDescriptor token;
       token.mediaType = 18;
       token.setNick("test");
       token.setSerial("ser-test");
       token.setTokenName("HSM_SLtest");
       THsmTokenPropsDlg props(&token);
       t.read(&props, "hsm_token_props");
       THsmTokenUnlockDlg unlock(&token);
       t.read(&unlock, "hsm_token_unlock");
     }},
    {"list_dialogs", [](LanguageFormsTest& t) {
       TCAdvancedListView view;
       TSortListParsForm sort(nullptr, &view);
       t.read(&sort, "sort");
       TCFindInListForm findInList(nullptr, "langTest", &view);
       t.read(&findInList, "find_in_list");
       TCFindForm find(nullptr, true, true, "langTest");
       t.read(&find, "find");
       TEvDiagDialog debug;
       t.read(&debug, "debug_output");
     }},
    {"update_and_style", [](LanguageFormsTest& t) {
       TCUpdateParsDlg update;
       t.read(&update, "update_params");
       TSelectVSFForm style;
       t.read(&style, "style");
     }},
    {"owner_parameters", [](LanguageFormsTest& t) {
       // The profile's field names as the shipped configuration writes them.
       TCXProfileDescriptor profile("pf_user", "Пользователь", "", 3, "CN");
       TCRequestParamMaker maker(&profile, nullptr);
       maker.nameList().freeAll();
       for (const char* field : {"CN|Полное имя", "O?~|Организация", "L?~|Населённый пункт", "ST?~|Область",
                                 "email?~str|Эл. адрес"})
         EXPECT_NE(maker.nameList().addEntry(field), nullptr) << field;
       TEditUserParmsForm form;
       ASSERT_TRUE(form.loadFromMaker(&maker));
       t.read(&form, "owner_parameters");
     }},
    {"crl_view_and_object_list", [](LanguageFormsTest& t) {
       TCRLContentFrame crl;
       t.read(&crl, "crl_view");
       TVyXOIDsList list;
       TEditObjListForm objects(&list, true, true);
       t.read(&objects, "object_list");
     }},
    {"message_kinds", [](LanguageFormsTest& t) {
       const unsigned all = msgButton(mbYes) | msgButton(mbNo) | msgButton(mbOK) | msgButton(mbCancel) |
                            msgButton(mbAbort) | msgButton(mbRetry) | msgButton(mbIgnore) | msgButton(mbNoToAll) |
                            msgButton(mbYesToAll) | msgButton(mbClose);
       for (int kind : {mkWarning, mkError, mkInformation, mkConfirmation})
         t.readMessagesOf("message_kind", [&] { showMessageView(trText("Отменить генерацию ключей?"), kind, all); });
       // The runtime's error display: a library code's text.
       t.readMessagesOf("runtime_message", [] { messageViewShowMessage(VyX_GetTextByCode(0xC0800018), 1); });
     }},
};

TEST_P(LanguageFormsTest, EveryFormShowsTheLanguage) {
  for (const FormCase& form : kForms) {
    SCOPED_TRACE(form.name);
    guitest::ModalHookScope hooks;
    form.open(*this);
  }
  EXPECT_GT(seen_.size(), 300u);
  expectLanguage();
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageFormsTest, ::testing::Values(VLM_LANG_RUSSIAN, VLM_LANG_UKRAINIAN),
                         [](const auto& info) { return info.param == VLM_LANG_RUSSIAN ? "Russian" : "Ukrainian"; });

// Every Cyrillic literal of the program's sources has a Ukrainian entry in
// the shipped table (the script lists those that have none).
TEST(LanguageTable, EveryProgramTextHasAUkrainianEntry) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  std::string command = "python3 " VY_SOURCE_DIR "/tools/untranslated_texts.py " VY_SOURCE_DIR
                        "/core/translations/VyX509Translations.transl";
  for (const char* folder : {"app", "components", "framework", "ca", "config", "main.cpp"})
    command += std::string(" " VY_SOURCE_DIR "/ctxviewer/") + folder;
  int status = -1;
  const std::string untranslated = guitest::runCommand(command, &status);
  EXPECT_EQ(status, 0) << untranslated;
  EXPECT_EQ(untranslated, "");
}

// No text of the translation file, in either language, has two blanks
// between words or a doubled "!". A text that starts with a blank is laid
// out in columns (the usage's option lines), as are the CRL dump's numbered
// entries; blanks that start a line inside a text indent it.
TEST(LanguageTable, NoTextHasADoubleBlankOrADoubledMark) {
  const std::string table = vytest::FileText(VY_SOURCE_DIR "/core/translations/VyX509Translations.transl");
  ASSERT_FALSE(table.empty());
  const std::string laidOut[] = {"%d    Серийный Номер: ", "%d    Серійний номер: "};
  size_t texts = 0;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || line[0] == '[' || tab == std::string::npos) continue;
    for (const std::string& text : {line.substr(0, tab), line.substr(tab + 1)}) {
      ++texts;
      EXPECT_EQ(text.find("!!"), std::string::npos) << text;
      if (text[0] == ' ' || std::find(std::begin(laidOut), std::end(laidOut), text) != std::end(laidOut)) continue;
      // Each line of the text (the file writes a line break as "\\n") after its indentation.
      for (size_t start = 0; start <= text.size();) {
        size_t end = text.find("\\n", start);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(start, end - start);
        piece.erase(0, piece.find_first_not_of(' '));
        while (!piece.empty() && piece.back() == ' ') piece.pop_back();
        EXPECT_EQ(piece.find("  "), std::string::npos) << "two blanks in: " << text;
        start = end + 2;
      }
    }
  }
  EXPECT_GT(texts, 2000u);
}

// The usage the program prints on the terminal at its start (it then waits
// in the help box, and is ended here).
std::string usageOfANewStart() {
  QProcess program;
  program.start(QString::fromUtf8(VY_TEST_BIN_DIR "/VyX509_CTXViewer"), {"-h"});
  std::string out;
  for (int i = 0; i < 100 && out.find("-help") == std::string::npos; ++i) {
    program.waitForReadyRead(200);
    out += program.readAllStandardOutput().toStdString();
  }
  program.kill();
  program.waitForFinished();
  return out;
}

// Qt's own dialogs speak the language of the start: the file dialog's
// labels and buttons come from Qt's translations (Debian's
// qt6-translations-l10n), which the start loads for the stored language.
TEST(LanguageQt, QtDialogsSpeakTheStartLanguage) {
  StoredLanguageGuard keep;
  QString seen[2];
  const int languages[] = {VLM_LANG_RUSSIAN, VLM_LANG_UKRAINIAN};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(languages[i]);
    ASSERT_TRUE(storeLanguageID(languages[i]));
    ASSERT_EQ(applyStartLanguage(), languages[i]);
    QFileDialog dialog(nullptr, "t");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    auto* lookIn = dialog.findChild<QLabel*>("lookInLabel");
    auto* fileName = dialog.findChild<QLabel*>("fileNameLabel");
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_TRUE(lookIn != nullptr && fileName != nullptr && buttons != nullptr);
    QAbstractButton* save = buttons->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    for (const QString& text : {lookIn->text(), fileName->text(), save->text()})
      EXPECT_TRUE(hasCyrillic(text)) << text.toStdString() << " (Qt's English; qt6-translations-l10n missing?)";
    seen[i] = lookIn->text() + "|" + fileName->text() + "|" + save->text();
    guitest::saveScreenshot(&dialog, std::string("qt_file_dialog_") + std::to_string(languages[i]));
  }
  EXPECT_NE(seen[0], seen[1]) << seen[0].toStdString();
  EXPECT_FALSE(installQtTranslations(VLM_LANG_ENGLISH)) << "English is Qt's own language";
}

// The language menu of the main window lists the languages with the current
// one checked; a choice is written to the settings file and the program's
// next start shows that language.
TEST(LanguageMenu, ListsTheLanguagesAndTheChoiceAppliesAtTheNextStart) {
  StoredLanguageGuard keep;
  ASSERT_TRUE(storeLanguageID(VLM_LANG_UKRAINIAN));
  ASSERT_EQ(applyStartLanguage(), VLM_LANG_UKRAINIAN);
  struct Case {
    int chosen;
    const char* usageLine;
  } cases[] = {{VLM_LANG_RUSSIAN, "Командная строка:"}, {VLM_LANG_UKRAINIAN, "Командний рядок:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    TVyXViewCtxForm window;
    auto* menu = window.findChild<QMenu*>("NLang");
    ASSERT_NE(menu, nullptr);
    QStringList names;
    QAction* choice = nullptr;
    for (QAction* a : menu->actions()) {
      names << a->text();
      if (a->data().toInt() == c.chosen) choice = a;
      EXPECT_EQ(a->isChecked(), a->data().toInt() == getCurrentLanguageID()) << a->text().toStdString();
    }
    ASSERT_EQ(names.size(), 2) << names.join(',').toStdString();
    ASSERT_NE(choice, nullptr);
    // Choosing the current language changes nothing; another one is stored with a notice.
    if (!choice->isChecked()) guitest::onModalOf("TMessageViewForm", [](QWidget* m) { static_cast<QDialog*>(m)->done(1); });
    choice->trigger();
    const std::string settings = vytest::FileText(std::string(TCSettings::settingsDir().c_str()) + "/vyrtl.ini");
    EXPECT_NE(settings.find("[Language]\nID=" + std::to_string(c.chosen) + "\n"), std::string::npos) << settings;
    EXPECT_NE(usageOfANewStart().find(c.usageLine), std::string::npos);
  }
  EXPECT_EQ(getStoredLanguageID(), VLM_LANG_UKRAINIAN);
}

}  // namespace
