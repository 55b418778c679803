/*
 * Replaces the texts held by a tree of objects with their translations. A translator waits for the
 * Show event of its form, then Loaded fills the language menu, translates the tree and, for the
 * main translator with markers on, starts watching the whole application. From then on each
 * activated window passes through checkFormPropsTranslation, where a marker child remembers the
 * language already applied. All these paths end in translateObjectProperties, which handles
 * declared properties first and Qt's own texts after them. The original texts are not kept, so a
 * repeated run looks up what the previous one wrote.
 */
#include "ctxviewer/framework/FormsTranslation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>

#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/PropInfoList.h"
#include "ctxviewer/framework/TCItemCollection.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/TCStringList.h"
#include "rtl/translate.h"

namespace {
// Set by the first translator built and cleared by its destructor. Other translators alive at that
// moment do not move up; the next one constructed takes the place.
TCFormTranslator* g_main = nullptr;

// Properties that keep their value when an object's items are replaced.
constexpr const char* kKeptOnItems[] = {"ItemIndex", "Checked"};

bool inList(const QStringList& names, const char* name) { return names.contains(QString::fromLatin1(name), Qt::CaseInsensitive); }

// Cuts every trailing character with a code up to 32, so tabs and line breaks go as well as
// spaces; a no-break space (160) stays.
QString trimRight(const QString& text) {
  qsizetype e = text.size();
  while (e > 0 && text[e - 1].unicode() <= 32) --e;
  return text.left(e);
}

// One value: false when it is to stay as it is.
bool translateValue(QString& value) {
  // True means that the value is to be written back, not that a translation was found: an
  // untranslated text comes back from the lookup as itself, though trimmed and without CRs.
  if (value.isEmpty()) return false;
  QString v = value;
  v.remove('\r');
  // The lookup sees the cleaned text, so the translation keys must have that form: "Name \r\n" is
  // looked up as "Name".
  QString t = vlmTranslateStringUN(trimRight(v));
  if (t.isEmpty()) return false;
  t.replace("\\n", "\n");
  value = t;
  return true;
}

// Calls set only for values to be written. The count is taken once before the loop, so set must
// not add or remove entries.
template <class Get, class Set>
void translateEach(int count, Get get, Set set) {
  for (int i = 0; i < count; ++i) {
    QString v = get(i);
    if (translateValue(v)) set(i, v);
  }
}

// Treats a text without an index as a list of one entry.
template <class Get, class Set>
void translateOne(Get get, Set set) {
  translateEach(1, [&](int) { return get(); }, [&](int, const QString& v) { set(v); });
}

// The texts of Qt's own widgets that the property names stand for.
void translateQtTexts(QObject* object, const QStringList& names) {
  // The casts below are tried one after another, not as alternatives, and types that do not match
  // are passed over.
  const bool caption = inList(names, "Caption"), hint = inList(names, "Hint"), items = inList(names, "Items");
  auto* w = qobject_cast<QWidget*>(object);
  if (caption) {
    // Only a top-level window has its title translated; for an embedded widget the title is left
    // alone.
    if (w && w->isWindow()) translateOne([w] { return w->windowTitle(); }, [w](const QString& v) { w->setWindowTitle(v); });
    if (auto* b = qobject_cast<QAbstractButton*>(object))
      translateOne([b] { return b->text(); }, [b](const QString& v) { b->setText(v); });
    if (auto* l = qobject_cast<QLabel*>(object))
      translateOne([l] { return l->text(); }, [l](const QString& v) { l->setText(v); });
    if (auto* g = qobject_cast<QGroupBox*>(object))
      translateOne([g] { return g->title(); }, [g](const QString& v) { g->setTitle(v); });
    if (auto* m = qobject_cast<QMenu*>(object))
      translateOne([m] { return m->title(); }, [m](const QString& v) { m->setTitle(v); });
    if (auto* a = qobject_cast<QAction*>(object))
      translateOne([a] { return a->text(); }, [a](const QString& v) { a->setText(v); });
    if (auto* t = qobject_cast<QTabWidget*>(object))
      translateEach(t->count(), [t](int i) { return t->tabText(i); }, [t](int i, const QString& v) { t->setTabText(i, v); });
  }
  if (hint) {
    if (w) translateOne([w] { return w->toolTip(); }, [w](const QString& v) { w->setToolTip(v); });
    if (auto* t = qobject_cast<QTabWidget*>(object))
      translateEach(t->count(), [t](int i) { return t->tabToolTip(i); },
                    [t](int i, const QString& v) { t->setTabToolTip(i, v); });
  }
  if (items) {
    if (auto* c = qobject_cast<QComboBox*>(object))
      translateEach(c->count(), [c](int i) { return c->itemText(i); }, [c](int i, const QString& v) { c->setItemText(i, v); });
    if (auto* l = qobject_cast<QListWidget*>(object))
      translateEach(l->count(), [l](int i) { return l->item(i)->text(); },
                    [l](int i, const QString& v) { l->item(i)->setText(v); });
  }
}

// Works through one object and what it holds, not its children. The depth grows with each held
// object or collection item and stops the recursion after levels 0 to 8, which also ends a chain
// of objects that hold each other.
void translateObjectProperties(QObject* object, const QStringList& names, int depth = 0) {
  if (!object || depth > 8) return;
  // Names still in this list at the end go to translateQtTexts. A name handled as a declared
  // property is struck out, so that the same text is not translated twice.
  QStringList qtNames = names;
  TCPropInfoList strings(object, pkString);
  for (int i = 0; i < strings.count(); ++i) {
    const QMetaProperty& p = strings.propInfo(i);
    // A read-only property is skipped before its name is struck out, so Qt's own text of that name
    // still gets its turn.
    if (!inList(names, p.name()) || !p.isWritable()) continue;
    qtNames.removeAll(QString::fromLatin1(p.name()));
    QString v = p.read(object).toString();
    if (translateValue(v)) p.write(object, v);
  }
  TCClassesPropInfoList classes(object);
  for (int i = 0; i < classes.count(); ++i) {
    const QMetaProperty& p = classes.propInfo(i);
    if (isStringListProperty(p)) {
      if (!inList(names, p.name()) || !p.isWritable()) continue;
      qtNames.removeAll(QString::fromLatin1(p.name()));
      QStringList lines = p.read(object).toStringList();
      bool changed = false;
      // The call stands before the "||" so that it runs for each line; the other way round,
      // translation would stop after the first changed line.
      for (QString& line : lines) changed = translateValue(line) || changed;
      if (!changed) continue;
      // Replacing the items must not lose the selection.
      QVariantList kept;
      // Read before the list is written, because the write may reset them. A value that reads as
      // invalid is not written back.
      for (const char* name : kKeptOnItems) kept << findProperty(object, name).read(object);
      p.write(object, lines);
      for (size_t k = 0; k < std::size(kKeptOnItems); ++k)
        if (kept[static_cast<int>(k)].isValid()) findProperty(object, kKeptOnItems[k]).write(object, kept[static_cast<int>(k)]);
      continue;
    }
    QObject* held = classes.propObject(i);
    if (!held) continue;
    if (auto* items = qobject_cast<TCItemCollection*>(held)) {
      // Collection items are not found through the component tree, so they are visited here.
      for (int k = 0; k < items->itemCount(); ++k) translateObjectProperties(items->itemAt(k), names, depth + 1);
    } else if (!isComponent(held)) {  // components are reached through the tree
      translateObjectProperties(held, names, depth + 1);
    }
  }
  translateQtTexts(object, qtNames);
}

// Handles the parent first, then its children in their order. The child list is walked in place,
// so setting a text must not add or remove children of an object being walked.
void translateComponentTree(QObject* component, const QStringList& names) {
  translateObjectProperties(component, names);
  for (QObject* child : component->children()) translateComponentTree(child, names);
}

QStringList defaultNames() { return QString(TCFormTranslator::kDefaultProps).split(','); }
}  // namespace

// Lookup and result are both UTF-8; a null result means that there is no translation.
QString vlmTranslateStringW(const QString& text) {
  const char* t = vlmFindTranslation(text.toUtf8().constData());
  return t ? QString::fromUtf8(t) : text;
}

TCString vlmTranslateStringAS(const TCString& text) { return TCString(vlmTranslateString(text.c_str())); }

QString vlmTranslateStringUN(const QString& text) { return vlmTranslateStringW(text); }

void translateComponentProperties(QObject* component) {
  if (!component) return;
  // No language check is made here, unlike in TranslateFormCaptions: the tree is always run
  // through the lookup.
  if (g_main) g_main->translateComponentProps(component);
  else translateComponentTree(component, defaultNames());
}

TCFormTranslator::TCFormTranslator(QObject* owner) : QObject(owner), propNames_(defaultNames()) {
  if (!g_main) g_main = this;
  // The filter is set only if the owner is already a window at this point. With any other owner,
  // Loaded does not run by itself.
  if (QWidget* form = ownerForm()) form->installEventFilter(this);
}

TCFormTranslator::~TCFormTranslator() {
  if (g_main == this) {
    // The application object may already be gone when the translator is destroyed, hence the test
    // of qApp.
    if (hookedActivation_ && qApp) qApp->removeEventFilter(this);
    g_main = nullptr;
  }
}

TCFormTranslator* TCFormTranslator::mainTranslator() { return g_main; }

// Worked out anew on each call, since a widget placed inside another one is no longer a window and
// then gives null.
QWidget* TCFormTranslator::ownerForm() const {
  auto* w = qobject_cast<QWidget*>(parent());
  return w && w->isWindow() ? w : nullptr;
}

// Names are trimmed, freed of duplicates regardless of case and sorted: " hint,Caption,,HINT"
// becomes "Caption,hint". An empty text gives an empty list, with which nothing is translated.
void TCFormTranslator::SetPropsToChange(const QString& names) {
  QStringList list;
  for (const QString& n : names.split(',', Qt::SkipEmptyParts)) {
    QString name = n.trimmed();
    if (!name.isEmpty() && !list.contains(name, Qt::CaseInsensitive)) list << name;
  }
  std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  propNames_ = list;
}

// Serves both the filter on the form and the one on the application. Events are passed on, not
// consumed, and a filter runs before the receiver, so the texts are in place when the form handles
// its Show event.
bool TCFormTranslator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched == ownerForm() && !loaded_) Loaded();
  if (event->type() == QEvent::WindowActivate && hookedActivation_) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->isWindow()) checkFormPropsTranslation(w);
  }
  return QObject::eventFilter(watched, event);
}

void TCFormTranslator::Loaded() {
  if (loaded_) return;
  // Set before the work starts, so an event arriving in the middle cannot start it again.
  loaded_ = true;
  initLangMenuItem();
  TranslateFormCaptions();
  // UseMarkers is looked at only here; turning it on after this call installs nothing.
  if (g_main == this && useMarkers_ && qApp) {
    qApp->installEventFilter(this);
    hookedActivation_ = true;
  }
}

void TCFormTranslator::TranslateFormCaptions() {
  QWidget* form = ownerForm();
  const int language = getCurrentLanguageID();
  // The default language is the one the form's texts are already in, so it needs no pass.
  if (form && language != VLM_LANG_NONE && language != defLanguageID_) translateComponentTree(form, propNames_);
}

void TCFormTranslator::translateComponentProps(QObject* component) {
  if (component) translateComponentTree(component, propNames_);
}

// A new marker starts at -1. With language 2 the first activation translates and stores 2, and
// later activations return early until the language differs.
void TCFormTranslator::checkFormPropsTranslation(QWidget* form) {
  if (!form || form == ownerForm()) return;
  TCFormTranslMarker* marker = nullptr;
  for (QObject* child : form->children()) {
    if (qobject_cast<TCFormTranslator*>(child)) return;  // the form translates itself
    if (!marker) marker = qobject_cast<TCFormTranslMarker*>(child);
  }
  // The marker is a child of the form and is deleted with it.
  if (!marker) marker = new TCFormTranslMarker(form);
  const int language = getCurrentLanguageID();
  if (language == marker->language) return;
  translateComponentTree(form, propNames_);
  marker->language = language;
}

// Fills the menu at once, while the property's setter only stores it for a later initLangMenuItem.
void TCFormTranslator::newLangMenuItem(QMenu* menu) {
  langMenu_ = menu;
  initLangMenuItem();
}

void TCFormTranslator::initLangMenuItem() {
  if (!langMenu_ || !active_) return;
  // Clearing first keeps repeated calls from doubling the entries; the menu deletes the actions it
  // owns, and their connections go with them.
  langMenu_->clear();
  TCStringList languages;
  if (!getSupportedLanguages(languages)) return;
  int current = getCurrentLanguageID();
  if (current == VLM_LANG_NONE) current = defLanguageID_;
  for (int i = 0; i < languages.getCount(); ++i) {
    QAction* item = langMenu_->addAction(qs(languages.textAt(i)));
    // ChangeLanguageClick reads the language number back from here, so the menu text plays no part
    // in the choice.
    item->setData(languages.tagAt(i));
    item->setCheckable(true);
    item->setChecked(languages.tagAt(i) == current);
    connect(item, &QAction::triggered, this, [this, item](bool checkedNow) { ChangeLanguageClick(item, checkedNow); });
  }
}

// The check marks stay on the language now shown: the choice applies from the
// next start. Any choice is stored, the current language too (it takes back
// a choice not yet applied); the notice comes when the language will change.
void TCFormTranslator::ChangeLanguageClick(QAction* item, bool) {
  int current = getCurrentLanguageID();
  if (current == VLM_LANG_NONE) current = defLanguageID_;
  const int chosen = item->data().toInt();
  // Qt has already toggled the clicked item, so its mark is put right: with language 1 shown, a
  // click on 2 unchecks 2 again, and a click on 1 checks 1 again.
  item->setChecked(chosen == current);
  // No notice appears when storing fails.
  if (!storeLanguageID(chosen) || chosen == current) return;
  const QString notice = vlmTranslateStringW(QString::fromUtf8("Языковые изменения вступят в силу после перезагрузки программы!"));
  if (OnMessage) OnMessage(notice, mkInformation, msgButton(mbOK));
  else showMessageView(notice, mkInformation, msgButton(mbOK));
}
