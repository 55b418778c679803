// The file-name edit: the browse button's dialog for opening and for saving,
// driven by keys and clicks, and the filter translation.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "ctxviewer/components/TCFileNameEdit.h"
#include "ctxviewer/gui_test_env.h"

namespace {

enum class Prompt { None, Warning, Overwrite };

struct Outcome {
  Prompt prompt = Prompt::None;
  bool dialogStillOpen = false;
  QStringList filters;
};

// Clicks the browse button, puts the path into the dialog's name field and
// clicks its accept button;
// a warning or question box that follows is answered (Yes to overwriting) and
// a dialog that stays open is cancelled.
Outcome browse(TCFileNameEdit& edit, const QString& path) {
  Outcome out;
  // The hooks refer to out: they end with this function.
  guitest::ModalHookScope scope;
  guitest::onModalOf("QFileDialog", [&](QWidget* w) {
    auto* dlg = static_cast<QFileDialog*>(w);
    out.filters = dlg->nameFilters();
    guitest::onModalIfAny("QMessageBox", [&](QWidget* box) {
      auto* mb = static_cast<QMessageBox*>(box);
      out.prompt = mb->button(QMessageBox::Yes) ? Prompt::Overwrite : Prompt::Warning;
      QAbstractButton* answer = mb->button(QMessageBox::Yes) ? mb->button(QMessageBox::Yes) : mb->button(QMessageBox::Ok);
      QTest::mouseClick(answer, Qt::LeftButton);
    });
    auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // One edit, as pasted: typed keys would select every folder on the way.
    name->setText(path);
    auto* buttons = dlg->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    QPushButton* accept = buttons->button(dlg->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                          : QDialogButtonBox::Open);
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton);
    out.dialogStillOpen = dlg->isVisible();
    if (out.dialogStillOpen) dlg->reject();
  });
  QTest::mouseClick(edit.button(), Qt::LeftButton);
  return out;
}

TEST(FileNameEdit, OpenAndSaveDialogs) {
  QString dir = QString::fromStdString(guitest::tempRoot()) + "/browse";
  QDir().mkpath(dir);
  QString existing = dir + "/present.txt";
  QString missing = dir + "/absent.txt";
  {
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  struct Case {
    bool forSave;
    QString path;
    Prompt prompt;
    bool accepted;
  } cases[] = {
      {false, existing, Prompt::None, true},
      {false, missing, Prompt::None, false},      // only existing files open
      {true, missing, Prompt::None, true},        // a new file may be saved
      {true, existing, Prompt::Overwrite, true},  // asked first, then replaced
  };
  QWidget form;
  auto* edit = new TCFileNameEdit(&form);
  edit->setObjectName("FileEdit");
  edit->resize(260, 24);
  edit->setProperty("DlgTitle", QString::fromUtf8("Выбор файла"));
  edit->setProperty("DlgFilter", "Text files (*.txt)|*.txt;*.log|All files|*.*");
  form.show();
  for (const Case& c : cases) {
    edit->setProperty("UsedForSave", c.forSave);
    edit->setText("before");
    Outcome out = browse(*edit, c.path);
    EXPECT_EQ(out.prompt, c.prompt) << c.forSave << " " << c.path.toStdString();
    EXPECT_EQ(out.dialogStillOpen, !c.accepted) << c.forSave << " " << c.path.toStdString();
    EXPECT_EQ(edit->text(), c.accepted ? c.path : QString("before")) << c.forSave;
    EXPECT_EQ(out.filters, (QStringList{"Text files (*.txt) (*.txt *.log)", "All files (*.*)"}));
  }
  // The button sits inside the edit's right edge and takes no focus.
  EXPECT_EQ(edit->button()->objectName(), QString("FButton"));
  EXPECT_EQ(edit->button()->geometry().right(), edit->width() - 2);
  EXPECT_EQ(edit->button()->focusPolicy(), Qt::NoFocus);
  // The path shown differs per run: pixel probes instead of a golden image.
  guitest::saveScreenshot(&form, "file_name_edit");
  QImage shot = guitest::grabImage(edit);
  const QRect glyph = edit->button()->geometry().adjusted(4, 4, -4, -4);
  QSet<QRgb> colours;
  for (int y = glyph.top(); y <= glyph.bottom(); ++y)
    for (int x = glyph.left(); x <= glyph.right(); ++x) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 3) << "the button shows its folder picture";
  const QRgb base = edit->palette().color(QPalette::Base).rgb();
  EXPECT_EQ(shot.pixel(glyph.left() - 8, edit->height() - 4), base) << "the text area ends before the button";
}

TEST(FileNameEdit, FilterTranslation) {
  struct Case {
    const char* vcl;
    QStringList filters;
  } cases[] = {
      {"", {}},
      {"All|*.*", {"All (*.*)"}},
      {"Certificates|*.cer;*.crt;|Keys", {"Certificates (*.cer *.crt)"}},
      {"Empty||Any|*", {"Any (*)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(vclFilterToNameFilters(c.vcl), c.filters) << c.vcl;
}

}  // namespace
