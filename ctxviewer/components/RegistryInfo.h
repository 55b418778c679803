// Where a history editor keeps its list (root, key path, value name), and
// result-code helpers over an open registry key.
#pragma once

#include <cstdint>

#include <QObject>

#include "ctxviewer/framework/registry.h"
#include "rtl/TCString.h"
#include "rtl/TCStringList.h"

// Gives the root enumeration a QObject home, so that the meta-object system knows it and a
// Q_PROPERTY can use it.
class TRegistryRoots : public QObject {
  Q_OBJECT
 public:
  enum TRegRootKeys {
    // The order carries meaning: mkRootKey turns the position into the key handle, so inserting or
    // reordering entries would change which root is opened.
    hkCLASSES_ROOT = 0, hkCURRENT_USER, hkLOCAL_MACHINE, hkUSERS, hkPERFORMANCE_DATA, hkCURRENT_CONFIG, hkDYN_DATA
  };
  Q_ENUM(TRegRootKeys)
};
using TRegRootKeys = TRegistryRoots::TRegRootKeys;

// Adds the position to the base of the predefined handles: hkLOCAL_MACHINE is 2 and gives
// 0x80000002.
constexpr HKEY mkRootKey(TRegRootKeys root) { return 0x80000000u + static_cast<uint32_t>(root); }

// Holds a registry location and opens nothing itself. The key path and value name are kept as
// TCString, while the properties show them as QString; the text accessors convert between the two
// as UTF-8.
class TRegistryInfo : public QObject {
  Q_OBJECT
  Q_PROPERTY(TRegistryRoots::TRegRootKeys RootKey READ rootKey WRITE SetRootKey)
  Q_PROPERTY(QString Key READ keyText WRITE setKeyText)
  Q_PROPERTY(QString ValueName READ valueNameText WRITE setValueNameText)
 public:
  explicit TRegistryInfo(QObject* parent = nullptr) : QObject(parent) { setObjectName("RegInfo"); }
  // Delegates to the other constructor, so the object name is set here too; the root and key path
  // keep their defaults.
  TRegistryInfo(const TCString& valueName, QObject* parent) : TRegistryInfo(parent) { valueName_ = valueName; }
  TRegRootKeys rootKey() const { return root_; }
  void SetRootKey(TRegRootKeys root) { root_ = root; }
  const TCString& Key() const { return key_; }
  void SetKey(const TCString& key) { key_ = key; }
  const TCString& ValueName() const { return valueName_; }
  void SetValueName(const TCString& name) { valueName_ = name; }
  QString keyText() const { return QString::fromUtf8(key_.c_str()); }
  // The path is stored as given, without a check that such a key exists.
  void setKeyText(const QString& k) { key_ = k.toUtf8().toStdString(); }
  QString valueNameText() const { return QString::fromUtf8(valueName_.c_str()); }
  void setValueNameText(const QString& n) { valueName_ = n.toUtf8().toStdString(); }

 private:
  TRegRootKeys root_ = TRegistryRoots::hkCURRENT_USER;
  TCString key_;
  TCString valueName_;
};

// 0 success, -1 failure; the registry key must be open.
int regWriteInt(TRegistry& reg, const char* name, uint32_t value);
// On failure out receives def, so it holds a usable value whatever the result.
int regReadInt(const TRegistry& reg, const char* name, uint32_t& out, uint32_t def);
// Copies at most size-1 bytes and a zero; a missing value copies the default (when given).
int regReadString(const TRegistry& reg, const char* name, char* buffer, int size, const char* def);
// Here a size of 0 or less means no limit, whereas the buffer version above refuses it.
int regReadString(const TRegistry& reg, const char* name, TCString& out, int size, const char* def);
int regWriteString(TRegistry& reg, const char* name, const char* text);
// The list as name_Count and name_Value_0, name_Value_1, ...
int regReadStringList(const TRegistry& reg, const char* name, TCStringList& list);
int regWriteStringList(TRegistry& reg, const char* name, const TCStringList& list);
// Succeeds for a value of exactly size bytes, neither shorter nor longer.
int regReadBin(const TRegistry& reg, const char* name, void* buffer, int size);
int regWriteBin(TRegistry& reg, const char* name, const void* buffer, int size);
// Tries to open the key read-only; a root of 0 stands for HKEY_CURRENT_USER.
bool existRegistryEntry(const char* keyPath, HKEY root = 0);
