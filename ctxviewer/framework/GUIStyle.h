// The program's visual style: Qt's styles and own colour schemes on the
// Fusion style ("Light Sky Blue" among them), applied at start from the
// per-user registry value "Software\Velmar\<program>.GUIStyle", chosen in the
// style window and written back whenever one is applied. After every change
// the HTML views get the program's HTML background again.
#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

// The program's HTML background (#FFFFFC).
extern const QColor kHtmlViewerBackground;
// A QTextBrowser gets the HTML background (true); any other widget is left alone.
bool setHtmlViewerBackground(QWidget* control);
// Walks every window's widgets depth-first; HTML views are re-coloured and
// not descended into.
void refreshHtmlViewers();

QStringList guiStyleNames();
QString activeGUIStyle();
// Switches to the style; an unknown name is logged and the current style
// stays. With store, the active style's name is written.
bool setGUIStyle(const QString& style, bool store);
void saveGUIStyle();
void loadGUIStyle(const char* defaultStyle, const char* programName);
// The stored style of this program (or the default), applied and stored.
void initGUIStyle(const char* defaultStyle);
inline void applyStoredGUIStyle(const char* defaultName) { initGUIStyle(defaultName); }
// The registry path of the style value for a program name.
std::string guiStylePath(const char* programName);

class TSelectVSFForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSelectVSFForm(QWidget* owner = nullptr);
  ~TSelectVSFForm() override;
  QListWidget* list() const { return ListView1; }
  QPushButton* applyButton() const { return Button1; }
  QPushButton* backButton() const { return Button3; }
  QPushButton* closeButton() const { return Button2; }
  void selectStyle(const QString& style);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QListWidget* ListView1;
  QPushButton* Button1;
  QPushButton* Button3;
  QPushButton* Button2;
  QString chosen_;
  QString opening_;
};

// Opens the one style window (made when there is none).
TSelectVSFForm* showStyleSelector();
