// Stored component state: a form's (or frame's) position, size, window state
// and a list of component properties kept between runs in the per-user
// registry store, addressed by the components' objectNames and the
// properties' published names.
//
// A property path (one line of StoredProps) is names joined by '.', the last
// a property of the component the others lead to ("Caption",
// "SaveDialog1.InitialDir", "Frame1.Edit1.Text"); it may end in
// ":[Sub1,Sub2]", the properties stored of every item or sub-object the
// property holds ("LogView.Columns:[Width]").
//
// On a form the storage restores before the form is first shown and stores
// when it closes, unless Manual is set; a frame calls restore and store.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "ctxviewer/framework/TCBaseCFGFile.h"

class QWidget;

class TCCompStorage : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString RegKey MEMBER regKey_)
  Q_PROPERTY(QString ValueName MEMBER valueName_)
  Q_PROPERTY(bool StorePosition MEMBER storePosition_)
  Q_PROPERTY(bool StoreState MEMBER storeState_)
  Q_PROPERTY(bool Manual MEMBER manual_)
  Q_PROPERTY(QStringList StoredProps READ GetStoredProps WRITE SetStoredProps)

 public:
  static constexpr const char* kFormNameMarker = "%FORMNAME%";
  explicit TCCompStorage(QObject* owner);
  ~TCCompStorage() override;

  // Writes every line (all are tried); false when the form key cannot be
  // made, a line fails or the store cannot be saved.
  bool store();
  // Reads what was stored; false only when nothing was ever stored. Does
  // nothing (true) after cstNoRestoreComponens.
  bool restore();

  QStringList GetStoredProps() const { return storedProps_; }
  void SetStoredProps(const QStringList& lines) { storedProps_ = lines; }
  void addStoredProp(const QString& path) { storedProps_ << path; }
  // The component property paths start from (the owner at first).
  void SetRootComponent(QObject* root);
  // The form key's last part: ValueName, or the owner's name for
  // "%FORMNAME%" or an empty ValueName.
  QString getValName() const;
  // The registry path of the form key.
  QString formKeyPath() const;

  // Single values in the form key.
  bool saveString(const QString& value, const char* name);
  bool saveInt(uint32_t value, const char* name);
  QString loadString(const char* name, const QString& def);
  uint32_t loadInt(const char* name, uint32_t def);

  bool saveComponentProperty(const QString& path);
  bool loadComponentProperty(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* ownerForm() const;
  bool createRegKey(bool readOnly);
  void closeRegKey() { key_.close(); }
  bool openSubKey(TCRegKey& sub, const QString& name, bool readOnly) const;
  bool applyPath(const QString& path, bool storing);
  // Starts the watch of each splitter pane whose size is a stored line.
  void watchPanes();
  bool storeComponentProperty(QObject* component, const QString& spec, const QString& prefix, bool storing);
  bool classProperty(QObject* component, const char* propName, const QString& valueName,
                     const QStringList& subNames, bool storing);
  bool storeStrings(const QStringList& lines, const QString& valueName);
  bool restoreStrings(QStringList& lines, const QString& valueName);
  bool collection(QObject* holder, const QString& valueName, const QStringList& subNames, bool storing);
  bool subObject(QObject* object, const QString& valueName, const QStringList& subNames, bool storing);
  bool storeCopmonentPtr(QObject* target, const QString& valueName);
  bool restoreCopmonentPtr(QObject* component, const char* propName, const QString& valueName);
  void storeFormsStateAndPostion();
  void restoreFormsStateAndPostion();

  QString regKey_ = "Software\\Velmar";
  QString valueName_;
  bool storePosition_ = false;
  bool storeState_ = false;
  bool manual_ = false;
  QStringList storedProps_;
  QPointer<QObject> root_;
  QPointer<QWidget> hookedForm_;
  bool restoredOnShow_ = false;
  TCRegKey key_;
};

// Switches restoring off for the rest of the run (the "-norest" start-up switch).
void cstNoRestoreComponens();
// The sub-property names of an object by default: its stored kinds, by name.
QStringList mkObjectOrdPropList(const QObject* object);
