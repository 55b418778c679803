/*
 * Switches the look of the whole application between Qt styles and two built-in palettes, and
 * keeps the choice in the registry. Startup and the style window both go through setGUIStyle,
 * which looks the name up, applies style and palette, records the active name, saves it on request
 * and then recolours the HTML views. The active name is shared state that saving and the window
 * both read. A QApplication must exist before a style is applied.
 */
#include "ctxviewer/framework/GUIStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <cerrno>

#include "ctxviewer/framework/TCBaseCFGFile.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/log.h"

const QColor kHtmlViewerBackground(0xFF, 0xFF, 0xFC);

namespace {
// The name is both the text shown in the list and the value stored; the window colour also serves
// for alternate rows.
struct Scheme {
  const char* name;
  QRgb window, base, button, highlight;
};
// Own colour schemes, drawn with the Fusion style.
const Scheme kSchemes[] = {
    {"Light Sky Blue", qRgb(0xD7, 0xEC, 0xFA), qRgb(0xFF, 0xFF, 0xFF), qRgb(0xB9, 0xDF, 0xFA), qRgb(0x1E, 0x78, 0xC8)},
    {"Silver", qRgb(0xE4, 0xE4, 0xE4), qRgb(0xFF, 0xFF, 0xFF), qRgb(0xD0, 0xD0, 0xD0), qRgb(0x60, 0x60, 0x60)},
};

// Empty until a style is set or activeGUIStyle is first asked.
QString& active() {
  static QString name;
  return name;
}

// Compares with case, so "silver" is no scheme, whereas setGUIStyle finds Qt's styles in any case.
const Scheme* schemeOf(const QString& name) {
  for (const Scheme& s : kSchemes)
    if (name == QLatin1String(s.name)) return &s;
  return nullptr;
}

QPalette paletteOf(const Scheme& s) {
  // Made once and kept only as a source of the palette. It is never given to QApplication, which
  // would own it and delete it at the next style change.
  static QStyle* const fusion = QStyleFactory::create("Fusion");
  QPalette p = fusion->standardPalette();
  p.setColor(QPalette::Window, s.window);
  p.setColor(QPalette::Base, s.base);
  p.setColor(QPalette::AlternateBase, s.window);
  p.setColor(QPalette::Button, s.button);
  p.setColor(QPalette::Highlight, s.highlight);
  return p;
}

void refreshIn(QWidget* w) {
  // Only direct children are fetched, so that the recursion can stop at an HTML view; a recursive
  // search would go inside it.
  for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!setHtmlViewerBackground(child)) refreshIn(child);
}

// The result becomes part of the registry path, so a renamed executable has a stored style of its
// own.
TCString programBaseName() {
  const char* name = program_invocation_short_name;
  return TCString(name && *name ? name : "VyX509_CTXViewer");
}

// The window deletes itself on closing; the QPointer then turns null, and showStyleSelector makes
// a new one.
QPointer<TSelectVSFForm>& styleForm() {
  static QPointer<TSelectVSFForm> form;
  return form;
}
}  // namespace

bool setHtmlViewerBackground(QWidget* control) {
  auto* viewer = qobject_cast<QTextBrowser*>(control);
  if (!viewer) return false;
  QPalette p = viewer->palette();
  p.setColor(QPalette::Base, kHtmlViewerBackground);
  viewer->setPalette(p);
  viewer->viewport()->update();
  return true;
}

void refreshHtmlViewers() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (!setHtmlViewerBackground(top)) refreshIn(top);
}

QStringList guiStyleNames() {
  QStringList names = QStyleFactory::keys();
  for (const Scheme& s : kSchemes) names << s.name;
  return names;
}

QString activeGUIStyle() {
  // With no style set yet, takes the name of the style Qt started with and keeps it.
  if (active().isEmpty()) active() = QApplication::style()->name();
  return active();
}

bool setGUIStyle(const QString& style, bool store) {
  const Scheme* scheme = schemeOf(style);
  QStyle* qstyle = nullptr;
  if (!scheme) {
    for (const QString& key : QStyleFactory::keys())
      if (key.compare(style, Qt::CaseInsensitive) == 0) {
        qstyle = QStyleFactory::create(key);
        break;
      }
  }
  if (!scheme && !qstyle) {
    VY_HLogFmtText(0xFFFFFFFFu, "Стиль '%s' не найден", style.toUtf8().constData());
  } else if (scheme) {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(paletteOf(*scheme));
    active() = scheme->name;
  } else {
    QApplication::setStyle(qstyle);
    // Without this the colours of an earlier scheme would stay on under the new style.
    QApplication::setPalette(qstyle->standardPalette());
    // Keeps the caller's spelling, which selectStyle relies on when it compares the names.
    active() = style;
  }
  // After an unknown name this writes the style still in use, so the unknown name does not stay
  // stored.
  if (store) saveGUIStyle();
  // Comes after the palette change, so that the views get their own base colour on top of the new
  // palette.
  refreshHtmlViewers();
  return scheme || qstyle;
}

std::string guiStylePath(const char* programName) {
  return std::string("Software\\Velmar\\") + programName + ".GUIStyle";
}

void saveGUIStyle() {
  const QString name = activeGUIStyle();
  if (!name.isEmpty()) writeRegPathString(guiStylePath(programBaseName().c_str()).c_str(), name.toUtf8().constData());
}

// A stored name wins over the default. If neither gives a name, nothing is applied and Qt's own
// style stays; a null default counts as empty.
void loadGUIStyle(const char* defaultStyle, const char* programName) {
  char buf[256] = {0};
  if (!readRegPathString(guiStylePath(programName).c_str(), buf, sizeof buf, defaultStyle))
    snprintf(buf, sizeof buf, "%s", defaultStyle ? defaultStyle : "");
  if (buf[0]) setGUIStyle(QString::fromUtf8(buf), true);
}

void initGUIStyle(const char* defaultStyle) { loadGUIStyle(defaultStyle, programBaseName().c_str()); }

TSelectVSFForm::TSelectVSFForm(QWidget* owner) : QDialog(owner) {
  setObjectName("SelectVSFForm");
  setWindowTitle(trText("Выбор стиля"));
  setWindowFlags(Qt::Tool);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(228, 394);
  ListView1 = new QListWidget(this);
  ListView1->setObjectName("ListView1");
  Button1 = new QPushButton(trText("Установить"), this);
  Button1->setEnabled(false);
  Button3 = new QPushButton(trText(" Отменить"), this);
  Button2 = new QPushButton(trText("Закрыть"), this);
  auto* row = new QHBoxLayout;
  for (QPushButton* b : {Button1, Button3, Button2}) row->addWidget(b);
  auto* v = new QVBoxLayout(this);
  v->addLayout(row);
  v->addWidget(ListView1, 1);
  if (QScreen* screen = QApplication::primaryScreen()) move(screen->geometry().width() - width(), 0);
  // Noted before anything is applied, so that Button3 can go back to the style in use when the
  // window opened.
  opening_ = activeGUIStyle();
  ListView1->addItems(guiStyleNames());
  ListView1->sortItems();
  for (QListWidgetItem* it : ListView1->findItems(opening_, Qt::MatchExactly)) {
    ListView1->setCurrentItem(it);
    ListView1->scrollToItem(it);
  }
  // The signal is connected only after this, so the button's first state is set by hand.
  Button1->setEnabled(ListView1->currentItem() != nullptr);
  connect(ListView1, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* it) { Button1->setEnabled(it != nullptr); });
  auto applyCurrent = [this] {
    if (QListWidgetItem* it = ListView1->currentItem()) selectStyle(it->text());
  };
  connect(ListView1, &QListWidget::itemDoubleClicked, this, applyCurrent);
  connect(Button1, &QPushButton::clicked, this, applyCurrent);
  connect(Button3, &QPushButton::clicked, this, [this] {
    if (!opening_.isEmpty()) selectStyle(opening_);
  });
  connect(Button2, &QPushButton::clicked, this, &QDialog::close);
}

TSelectVSFForm::~TSelectVSFForm() = default;

// The style is applied and stored at once. Success is judged by the active name: an unknown style
// leaves the old one, and the list selection then stays put.
void TSelectVSFForm::selectStyle(const QString& style) {
  setGUIStyle(style, true);
  if (activeGUIStyle() != style) return;
  chosen_ = style;
  for (QListWidgetItem* it : ListView1->findItems(style, Qt::MatchExactly)) {
    ListView1->setCurrentItem(it);
    ListView1->scrollToItem(it);
    break;
  }
}

void TSelectVSFForm::closeEvent(QCloseEvent* e) {
  saveGUIStyle();
  QDialog::closeEvent(e);
}

// While the window is open, further calls show the same one. The pointer returned is valid only
// until the window closes, since closing deletes it.
TSelectVSFForm* showStyleSelector() {
  if (!styleForm()) styleForm() = new TSelectVSFForm(nullptr);
  styleForm()->show();
  return styleForm();
}
