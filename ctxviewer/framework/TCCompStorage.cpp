/*
 * Keeps chosen properties of a form's components, and the form's own position and window state,
 * under one settings key. Each property path is walked from the root component to its target,
 * where the kind of property picks the route: plain values go into the key itself, string lists,
 * collections and held objects into a subkey, and references to components are kept as names.
 * Storing and restoring run through the same functions with a flag, so both build the same value
 * names. The shared key has to be opened before a path is applied, because subkeys derive their
 * path from it. Unless set to manual, a filter on the owning form restores at its first show and
 * stores at each close.
 */
#include "ctxviewer/framework/TCCompStorage.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

#include "ctxviewer/framework/PropInfoList.h"
#include "ctxviewer/framework/PropertyValues.h"
#include "ctxviewer/framework/TCItemCollection.h"
#include "ctxviewer/framework/qtext.h"

namespace {
// Once set it stays set, as nothing here clears it. It holds back restore() only; storing and the
// single-value loads go on as usual.
bool g_noRestore = false;

// The least a pane keeps of its splitter's length when another pane's size
// is restored: its own minimum, and never less than a tenth of the length
// (or an even share, when the splitter is shorter than its panes need).
int paneFloor(QSplitter* splitter, int pane, int total) {
  QWidget* widget = splitter->widget(pane);
  const QSize hint = widget != nullptr ? widget->minimumSizeHint().expandedTo(widget->minimumSize()) : QSize();
  const int own = splitter->orientation() == Qt::Horizontal ? hint.width() : hint.height();
  // With a total of 1000 and three panes, an own minimum of 80 gives a floor of 100, and one of
  // 400 is held to the even share of 333.
  return std::min(std::max(own, total / 10), total / static_cast<int>(splitter->count()));
}

// Gives one pane of a laid-out splitter its size, within what leaves every
// other pane its floor; the other panes share the rest in their present
// proportions. False while the splitter has no length yet.
bool applyPaneSize(QSplitter* splitter, int pane, int size) {
  QList<int> sizes = splitter->sizes();
  int total = 0;
  for (int s : sizes) total += s;
  if (total <= 0 || pane < 0 || pane >= sizes.size() || sizes.size() < 2) return false;
  int othersFloor = 0;
  for (int i = 0; i < sizes.size(); ++i)
    if (i != pane) othersFloor += paneFloor(splitter, i, total);
  // No floor exceeds total / count, so the others together leave at least that much and the lower
  // bound cannot pass the upper one, which std::clamp requires.
  size = std::clamp(size, paneFloor(splitter, pane, total), std::max(total - othersFloor, 0));
  const int rest = total - size;
  int othersBefore = 0;
  for (int i = 0; i < sizes.size(); ++i)
    if (i != pane) othersBefore += std::max(sizes[i], 0);
  // Panes of 200, 300 and 500 with the first set to 400 leave 600 for the others, which become 225
  // and 375. If the others were all collapsed there is no proportion to keep, and they share
  // evenly.
  for (int i = 0; i < sizes.size(); ++i)
    if (i != pane) sizes[i] = othersBefore > 0 ? sizes[i] * rest / othersBefore : rest / (sizes.size() - 1);
  sizes[pane] = size;
  splitter->setSizes(sizes);
  return true;
}

// The watch of a stored pane size on its splitter. Until the splitter is
// first shown its panes have no real sizes: a restored size waits for that
// (and is then fitted to the splitter), and a size stored before it keeps
// what was stored rather than the size of a pane never laid out.
class PaneSizeWatch : public QObject {
 public:
  // The splitter is the parent, so the watch lives as long as the splitter does. One that is
  // already visible counts as laid out, since its first show event has passed.
  PaneSizeWatch(QSplitter* splitter, QWidget* pane)
      : QObject(splitter), pane_(pane), laidOut_(splitter->isVisible()) {
    setObjectName(watchName(pane));
    splitter->installEventFilter(this);
  }
  static QString watchName(const QWidget* pane) { return "vyPaneSizeWatch_" + pane->objectName(); }
  // Finds the pane's watch by the pane's object name or makes it, so repeated calls share one
  // watch and its pending size. Panes of one splitter therefore need different names.
  static PaneSizeWatch* of(QSplitter* splitter, QWidget* pane) {
    auto* watch = splitter->findChild<PaneSizeWatch*>(watchName(pane), Qt::FindDirectChildrenOnly);
    return watch != nullptr ? watch : new PaneSizeWatch(splitter, pane);
  }
  bool laidOut() const { return laidOut_; }
  void restore(int size) {
    // On a hidden splitter the size just waits here until eventFilter sees it shown.
    pending_ = size;
    auto* splitter = static_cast<QSplitter*>(parent());
    if (splitter->isVisible()) applyLater(splitter);
  }
  // The filter sees a show or resize before the splitter has laid out its
  // panes: the size is applied once the event has been handled.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* splitter = static_cast<QSplitter*>(watched);
    if ((event->type() == QEvent::Show || event->type() == QEvent::Resize) && splitter->isVisible()) {
      laidOut_ = true;
      if (pending_ > 0) applyLater(splitter);
    }
    // The event is only observed; the splitter must still handle it to lay out its panes.
    return false;
  }

 private:
  void applyLater(QSplitter* splitter) {
    // A show and a resize may each queue a call. The first that succeeds clears pending_ and the
    // later ones do nothing; a failed one leaves the size pending for the next resize. The pane is
    // tested again because it may be gone by the time the call runs.
    QMetaObject::invokeMethod(this, [this, splitter] {
      if (pending_ > 0 && pane_ && applyPaneSize(splitter, splitter->indexOf(pane_), pending_)) pending_ = 0;
    }, Qt::QueuedConnection);
  }

  QPointer<QWidget> pane_;
  int pending_ = 0;
  bool laidOut_ = false;
};

// "Width" and "Height" of a widget and "Checked" of a button are stored
// although Qt publishes them under other names (or not at all). A widget in
// a splitter takes its stored size through the splitter, which owns the
// sizes of its panes.
bool geometryProperty(TCBaseCFGFile& key, QObject* component, const QByteArray& name, const QByteArray& valueName,
                      bool storing) {
  auto* widget = qobject_cast<QWidget*>(component);
  if (widget == nullptr) return false;
  if (name == "Checked") {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button == nullptr) return false;
    if (storing) return key.writeInt(valueName.constData(), button->isChecked() ? 1 : 0);
    uint32_t on = 0;
    // Without a stored value the button keeps its present state.
    if (!key.readInt(valueName.constData(), on, 0)) return false;
    button->setChecked(on != 0);
    return true;
  }
  const bool width = name == "Width";
  if (!width && name != "Height") return false;
  auto* splitter = qobject_cast<QSplitter*>(widget->parentWidget());
  // Only the size along the splitter's direction belongs to the splitter: Width in a horizontal
  // one, Height in a vertical one. The other size is handled like that of an ordinary widget.
  const bool pane = splitter != nullptr && (splitter->orientation() == Qt::Horizontal) == width;
  if (storing) {
    // Nothing is written, yet this counts as success: the size stored earlier stays in place.
    if (pane && !PaneSizeWatch::of(splitter, widget)->laidOut()) return true;
    return key.writeInt(valueName.constData(), static_cast<uint32_t>(width ? widget->width() : widget->height()));
  }
  // Fetched before the value is read, so the pane is watched even when no size has been stored
  // yet.
  PaneSizeWatch* watch = pane ? PaneSizeWatch::of(splitter, widget) : nullptr;
  uint32_t size = 0;
  // Zero and anything above 32767 is refused, which also stops a negative number, as it reads back
  // as a huge unsigned one.
  if (!key.readInt(valueName.constData(), size, 0) || size == 0 || size > 0x7FFF) return false;
  if (watch != nullptr) {
    watch->restore(static_cast<int>(size));
    return true;
  }
  if (width)
    widget->resize(static_cast<int>(size), widget->height());
  else
    widget->resize(widget->width(), static_cast<int>(size));
  return true;
}

// Buffer sizes in bytes of UTF-8, terminator included: this one for component references and
// window states, the next for one line of a string list. Longer texts are cut when read.
constexpr int kReferenceSize = 1024;
constexpr int kLineSize = 4096;

// The result is a temporary, so a pointer into it is good only within the calling expression; keep
// the array in a variable to use it longer.
QByteArray b(const QString& text) { return text.toUtf8(); }

// Each name through the key: value name = prefix + "." + name (or the name
// alone); the first failure ends the walk.
bool objectOrdProps(TCBaseCFGFile& key, const QString& prefix, const QStringList& names, QObject* object,
                    bool storing) {
  // With the prefix "Item003" the property "Width" is kept as "Item003.Width". When a restore
  // fails part way, the properties set before the failure keep their new values.
  for (const QString& name : names) {
    QString valueName = prefix.isEmpty() ? name : prefix + "." + name;
    bool ok = storing ? saveProperty(key, object, b(name), b(valueName))
                      : loadProperty(key, object, b(name), b(valueName));
    if (!ok) return false;
  }
  return true;
}

// The form (or other top object) a component belongs to.
QObject* ownerOf(QObject* component) {
  // A window has no owner here, so a reference to a form is stored under its bare name.
  if (auto* w = qobject_cast<QWidget*>(component)) return w->isWindow() ? nullptr : w->window();
  QObject* top = component->parent();
  while (top && top->parent()) top = top->parent();
  return top;
}

const char* windowStateName(Qt::WindowStates state) {
  // Qt's states are flags that can be set together, so a minimized window that is also maximized
  // is recorded as minimized.
  if (state & Qt::WindowMinimized) return "wsMinimized";
  if (state & Qt::WindowMaximized) return "wsMaximized";
  return "wsNormal";
}
}  // namespace

void cstNoRestoreComponens() { g_noRestore = true; }

// Supplies the property names wherever a stored path does not list any itself.
QStringList mkObjectOrdPropList(const QObject* object) {
  QStringList names;
  TCPropInfoList list(object, kOrdinalPropKinds);
  for (int i = 0; i < list.count(); ++i) names << list.propName(i);
  return names;
}

// The marker stands for the owner's object name, which getValName looks up at each call, so a name
// given to the owner later still counts. The filter is installed only if the owner is already a
// top-level window here.
TCCompStorage::TCCompStorage(QObject* owner) : QObject(owner), valueName_(kFormNameMarker), root_(owner) {
  if (QWidget* form = ownerForm()) {
    hookedForm_ = form;
    form->installEventFilter(this);
  }
}

TCCompStorage::~TCCompStorage() {
  if (hookedForm_) hookedForm_->removeEventFilter(this);
}

// Null for an owner that is no widget or no top-level window; such a storage has no automatic
// restore or store and keeps no form position or state.
QWidget* TCCompStorage::ownerForm() const {
  auto* w = qobject_cast<QWidget*>(parent());
  return w && w->isWindow() ? w : nullptr;
}

bool TCCompStorage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == hookedForm_ && !manual_) {
    // A form can be shown many times, but only the first show restores, so hiding and showing it
    // again does not undo the user's changes.
    if (event->type() == QEvent::Show && !restoredOnShow_) {
      restoredOnShow_ = true;
      restore();
    } else if (event->type() == QEvent::Close) {
      // Runs before the form itself handles the close, while its components still hold their
      // values.
      store();
    }
  }
  return QObject::eventFilter(watched, event);
}

void TCCompStorage::SetRootComponent(QObject* root) {
  root_ = root;
  // Only an empty name is replaced; the marker and a name set explicitly stay.
  if (valueName_.isEmpty() && root) valueName_ = root->objectName();
}

QString TCCompStorage::getValName() const {
  if (valueName_.isEmpty() || valueName_ == kFormNameMarker) return parent() ? parent()->objectName() : QString();
  return valueName_;
}

// Joins the two parts with exactly one backslash: "Software\App" and "\Main" give
// "Software\App\Main". Without a registry path the name stands alone.
QString TCCompStorage::formKeyPath() const {
  QString path = regKey_;
  if (!path.isEmpty() && !path.endsWith('\\')) path += '\\';
  QString name = getValName();
  while (name.startsWith('\\')) name.remove(0, 1);
  return path + name;
}

// Despite the name, a read-only call creates nothing and fails when the key is missing.
bool TCCompStorage::createRegKey(bool readOnly) {
  return key_.openKey(HKEY_CURRENT_USER, b(formKeyPath()), readOnly ? kRegReadOnly : kRegCreate);
}

bool TCCompStorage::openSubKey(TCRegKey& sub, const QString& name, bool readOnly) const {
  // The path comes from key_, so key_ must have been opened before. The value name, dots included,
  // becomes the name of the subkey.
  QString path = qs(key_.getSection()) + "\\" + name;
  return sub.openKey(HKEY_CURRENT_USER, b(path), readOnly ? kRegReadOnly : kRegCreate);
}

bool TCCompStorage::store() {
  TCRegistryBatch batch;  // one save of the store for all the values
  if (!createRegKey(false)) return false;
  storeFormsStateAndPostion();
  bool ok = true;
  // applyPath stands before ok, so one failing property does not keep the rest from being stored.
  for (const QString& line : storedProps_) ok = applyPath(line, true) && ok;
  closeRegKey();
  // finish() is called first, so it runs even when a property failed.
  return batch.finish() && ok;
}

void TCCompStorage::watchPanes() {
  for (const QString& line : storedProps_) {
    const QStringList parts = line.trimmed().split('.', Qt::SkipEmptyParts);
    // A path needs at least a component and a property, as in "Panel.Width". Other properties have
    // no pane to watch.
    if (parts.size() < 2 || !root_ || (parts.last() != "Width" && parts.last() != "Height")) continue;
    QObject* component = root_;
    for (int i = 0; i + 1 < parts.size() && component != nullptr; ++i) component = component->findChild<QObject*>(parts[i]);
    auto* pane = qobject_cast<QWidget*>(component);
    auto* splitter = pane != nullptr ? qobject_cast<QSplitter*>(pane->parentWidget()) : nullptr;
    // The same direction rule as in geometryProperty, so watches are made only for sizes the
    // splitter controls.
    if (splitter != nullptr && (splitter->orientation() == Qt::Horizontal) == (parts.last() == "Width"))
      PaneSizeWatch::of(splitter, pane);
  }
}

bool TCCompStorage::restore() {
  // Whatever is restored, a pane's size is stored only once its splitter was laid out.
  watchPanes();
  // A suppressed restore counts as success.
  if (g_noRestore) return true;
  if (!createRegKey(true)) return false;
  restoreFormsStateAndPostion();
  // Single failures are ignored: a property that was never stored keeps its present value.
  for (const QString& line : storedProps_) applyPath(line, false);
  closeRegKey();
  return true;
}

bool TCCompStorage::saveComponentProperty(const QString& path) {
  TCRegistryBatch batch;
  bool ok = key_.isOpen() ? applyPath(path, true) : (createRegKey(false) && applyPath(path, true));
  return batch.finish() && ok;
}

bool TCCompStorage::loadComponentProperty(const QString& path) {
  // A key that is already open is used and left open; one opened below is closed again.
  if (key_.isOpen()) return applyPath(path, false);
  if (!createRegKey(true)) return false;
  bool ok = applyPath(path, false);
  closeRegKey();
  return ok;
}

// For "Panel.List.Width" the walk finds Panel under the root and List under Panel, then hands over
// the prefix "Panel." and the property "Width". A path of one part names a property of the root
// itself. A component that is not found ends the walk with false.
bool TCCompStorage::applyPath(const QString& path, bool storing) {
  QStringList parts = path.trimmed().split('.', Qt::SkipEmptyParts);
  if (parts.isEmpty() || !root_) return false;
  QObject* component = root_;
  QString prefix;
  for (int i = 0; i + 1 < parts.size(); ++i) {
    component = component->findChild<QObject*>(parts[i]);
    if (!component) return false;
    // The last component is left out of the prefix because storeComponentProperty adds its name.
    if (i + 2 < parts.size()) prefix += parts[i] + ".";
  }
  return storeComponentProperty(component, parts.last(), prefix, storing);
}

bool TCCompStorage::storeComponentProperty(QObject* component, const QString& spec, const QString& prefix,
                                           bool storing) {
  // A spec may name the properties wanted from a held object: "Columns:[Width, Visible]" gives the
  // property "Columns" and the sub-names "Width" and "Visible".
  int colon = static_cast<int>(spec.indexOf(':'));
  QByteArray propName = b(colon < 0 ? spec : spec.left(colon));
  QString subs = colon < 0 ? QString() : spec.mid(colon + 1);
  if (subs.size() > 2 && subs.startsWith('[')) subs = subs.mid(1, subs.size() - 2);
  QStringList subNames;
  for (const QString& s : subs.split(',', Qt::SkipEmptyParts)) subNames << s.trimmed();

  QString valueName = prefix + component->objectName() + "." + QString::fromUtf8(propName);
  QMetaProperty p = findProperty(component, propName);
  // Names that findProperty does not know, such as "Checked", get their chance here.
  if (!p.isValid()) return geometryProperty(key_, component, propName, b(valueName), storing);
  if (propKindOf(p) == pkClass) return classProperty(component, propName, valueName, subNames, storing);
  return storing ? saveProperty(key_, component, propName, b(valueName))
                 : loadProperty(key_, component, propName, b(valueName));
}

bool TCCompStorage::classProperty(QObject* component, const char* propName, const QString& valueName,
                                  const QStringList& subNames, bool storing) {
  QMetaProperty p = findProperty(component, propName);
  // Tested before the value is read as an object, since a string list holds none.
  if (isStringListProperty(p)) {
    if (storing) return storeStrings(p.read(component).toStringList(), valueName);
    QStringList lines;
    bool complete = restoreStrings(lines, valueName);
    // An incomplete list is still applied as far as it was read: with a Count of 3 and the third
    // line missing, two lines are set and false is returned. If no line came back, the present
    // list stays.
    if (complete || !lines.isEmpty()) p.write(component, lines);
    return complete;
  }
  // An unset object property is neither stored nor restored.
  QObject* held = p.read(component).value<QObject*>();
  if (!held) return false;
  if (qobject_cast<TCItemCollection*>(held)) return collection(held, valueName, subNames, storing);
  // A component exists on its own, so only its name is kept; any other held object is stored
  // through its own properties.
  if (isComponent(held)) {
    return storing ? storeCopmonentPtr(held, valueName) : restoreCopmonentPtr(component, propName, valueName);
  }
  return subObject(held, valueName, subNames, storing);
}

bool TCCompStorage::storeStrings(const QStringList& lines, const QString& valueName) {
  TCRegKey sub;
  if (!openSubKey(sub, valueName, false)) return false;
  // Two lines become Count = 2, str000 and str001 in their own subkey. Lines left from a longer
  // list may remain there, but Count keeps them from being read.
  sub.writeInt("Count", static_cast<uint32_t>(lines.size()));
  for (int i = 0; i < lines.size(); ++i)
    if (!sub.writeString(QString::asprintf("str%03d", i).toLatin1(), b(lines[i]))) return false;
  return true;
}

bool TCCompStorage::restoreStrings(QStringList& lines, const QString& valueName) {
  TCRegKey sub;
  uint32_t count = 0;
  if (!openSubKey(sub, valueName, true) || !sub.readInt("Count", count, 0)) return false;
  // Cleared only after the count was read, so a failed open leaves the caller's list alone.
  lines.clear();
  for (uint32_t i = 0; i < count; ++i) {
    TCString line;
    if (!sub.readText(QString::asprintf("str%03u", i).toLatin1(), line, kLineSize)) return false;
    lines << qs(line);
  }
  return true;
}

bool TCCompStorage::collection(QObject* holder, const QString& valueName, const QStringList& subNames, bool storing) {
  auto* items = qobject_cast<TCItemCollection*>(holder);
  // An empty collection succeeds without opening or creating a subkey.
  if (items->itemCount() == 0) return true;
  TCRegKey sub;
  if (!openSubKey(sub, valueName, !storing)) return false;
  // Without sub-names, the first item's properties are taken for all items.
  QStringList names = subNames.isEmpty() ? mkObjectOrdPropList(items->itemAt(0)) : subNames;
  bool ok = true;
  // The live collection sets the number of items, so a restore neither adds nor removes any. A
  // failed item stops a store at once, while a restore goes on with the next one.
  for (int i = 0; i < items->itemCount(); ++i) {
    bool itemOk = objectOrdProps(sub, QString::asprintf("Item%03d", i), names, items->itemAt(i), storing);
    if (!itemOk && storing) return false;
    ok = ok && itemOk;
  }
  return ok;
}

bool TCCompStorage::subObject(QObject* object, const QString& valueName, const QStringList& subNames, bool storing) {
  TCRegKey sub;
  if (!openSubKey(sub, valueName, !storing)) return false;
  // No prefix is needed, as the subkey belongs to this object alone.
  return objectOrdProps(sub, QString(), subNames.isEmpty() ? mkObjectOrdPropList(object) : subNames, object, storing);
}

bool TCCompStorage::storeCopmonentPtr(QObject* target, const QString& valueName) {
  QObject* owner = ownerOf(target);
  QString text = target->objectName();
  // A target in another form is stored as "OtherForm.Edit1", one under the root as plain "Edit1";
  // restoreCopmonentPtr tells them apart by the dot.
  if (owner && owner != root_) text = owner->objectName() + "." + text;
  key_.writeString(b(valueName), b(text));
  return true;
}

bool TCCompStorage::restoreCopmonentPtr(QObject* component, const char* propName, const QString& valueName) {
  TCString stored;
  // The result can be ignored: after a failed read the text is still empty, which the next test
  // catches.
  key_.readText(b(valueName), stored, kReferenceSize);
  QString text = qs(stored);
  if (text.isEmpty()) return false;
  QObject* found = nullptr;
  int dot = static_cast<int>(text.indexOf('.'));
  if (dot >= 0) {
    // A component of another form, while that form exists.
    for (QWidget* form : QApplication::topLevelWidgets()) {
      if (form->objectName() != text.left(dot)) continue;
      found = form->findChild<QObject*>(text.mid(dot + 1));
      break;
    }
  } else if (parent()) {
    found = parent()->findChild<QObject*>(text);
  }
  // When the target is not found the property keeps its present reference.
  if (found) findProperty(component, propName).write(component, QVariant::fromValue(found));
  return found != nullptr;
}

void TCCompStorage::storeFormsStateAndPostion() {
  QWidget* form = ownerForm();
  if (!form) return;
  QString name = form->objectName() + ".";
  if (storePosition_) {
    // A negative position wraps on storing, -8 as 4294967288, and the signed cast in
    // restoreFormsStateAndPostion turns it back into -8.
    key_.writeInt(b(name + "Left"), static_cast<uint32_t>(form->x()));
    key_.writeInt(b(name + "Top"), static_cast<uint32_t>(form->y()));
    key_.writeInt(b(name + "Width"), static_cast<uint32_t>(form->width()));
    key_.writeInt(b(name + "Height"), static_cast<uint32_t>(form->height()));
  }
  if (storeState_) key_.writeString(b(name + "WindowState"), windowStateName(form->windowState()));
}

void TCCompStorage::restoreFormsStateAndPostion() {
  QWidget* form = ownerForm();
  if (!form) return;
  QString name = form->objectName() + ".";
  if (storePosition_) {
    auto read = [&](const char* what, int current) {
      uint32_t v = static_cast<uint32_t>(current);
      // The present value doubles as the default, so a missing entry changes nothing.
      key_.readInt(b(name + what), v, v);
      return static_cast<int>(static_cast<int32_t>(v));
    };
    int left = read("Left", form->x()), top = read("Top", form->y());
    int width = read("Width", form->width()), height = read("Height", form->height());
    // Keep the form on the screen with a usable size.
    QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    const QSize s = screen ? screen->geometry().size() : QSize(800, 600);
    // On a screen 1920 wide, a left of 1911 or a negative one becomes 1. A width of 2000 at that
    // position is then cut to 1910. The size is cut only near the left or top edge; further in,
    // the form may reach past the screen.
    if (left < 0 || left > s.width() - 10) left = 1;
    if (top < 0 || top > s.height() - 10) top = 1;
    if (height <= 0) height = 400;
    if (width <= 0) width = 600;
    if (left < 5 && left + width > s.width()) width = s.width() - 10;
    if (top < 5 && top + height > s.height() - 10) height = s.height() - 55;
    form->move(left, top);
    form->resize(width, height);
  }
  if (storeState_) {
    TCString state;
    // A missing or unknown state leaves the window as it is.
    if (!key_.readText(b(name + "WindowState"), state, kReferenceSize)) return;
    if (state == TCString("wsMaximized")) form->setWindowState(Qt::WindowMaximized);
    else if (state == TCString("wsMinimized")) form->setWindowState(Qt::WindowMinimized);
    else if (state == TCString("wsNormal")) form->setWindowState(Qt::WindowNoState);
  }
}

bool TCCompStorage::saveString(const QString& value, const char* name) {
  TCRegistryBatch batch;
  if (!createRegKey(false)) return false;
  bool ok = key_.writeString(name, b(value));
  closeRegKey();
  return batch.finish() && ok;
}

bool TCCompStorage::saveInt(uint32_t value, const char* name) {
  TCRegistryBatch batch;
  if (!createRegKey(false)) return false;
  bool ok = key_.writeInt(name, value);
  closeRegKey();
  return batch.finish() && ok;
}

QString TCCompStorage::loadString(const char* name, const QString& def) {
  if (!createRegKey(true)) return def;
  TCString text;
  QByteArray d = b(def);
  // A missing value yields the default through the same buffer, while a stored empty text is
  // returned as empty.
  key_.readText(name, text, 16384, d.constData());
  closeRegKey();
  return qs(text);
}

uint32_t TCCompStorage::loadInt(const char* name, uint32_t def) {
  // Starts as the default, which is thus the answer when the key does not open.
  uint32_t v = def;
  if (createRegKey(true)) key_.readInt(name, v, def);
  closeRegKey();
  return v;
}
