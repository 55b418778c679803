// The published (Q_PROPERTY) properties of an object, sorted by name and
// filtered by kind, and the value kinds the stored component state and the
// form translation work with.
#pragma once

#include <QMetaProperty>
#include <QStringList>
#include <vector>

class QObject;

enum TPropKind : unsigned {
  pkNone = 0,
  pkInteger = 1u << 0,
  pkChar = 1u << 1,
  pkEnumeration = 1u << 2,   // bool counts as the enumeration False/True
  pkFloat = 1u << 3,
  pkSet = 1u << 4,           // a flags type
  pkString = 1u << 5,
  pkInt64 = 1u << 6,
  pkClass = 1u << 7,         // a string list or a pointer to an object
};
// The kinds of the default sub-property lists of objects and collection items.
constexpr unsigned kOrdinalPropKinds = pkInteger | pkChar | pkEnumeration | pkFloat | pkSet | pkString | pkInt64;

TPropKind propKindOf(const QMetaProperty& property);
// True for a class-typed property that holds a string list.
bool isStringListProperty(const QMetaProperty& property);
// A component is reached through the object tree and stored by reference:
// a widget or a named object.
bool isComponent(const QObject* object);
// The readable property of that name (invalid when there is none).
QMetaProperty findProperty(const QObject* object, const char* name);

class TCPropInfoList {
 public:
  TCPropInfoList() = default;
  TCPropInfoList(const QObject* object, unsigned kinds) { fill(object, kinds); }
  // Lists the object's readable properties of the kinds, sorted by name
  // (objectName left out); the count.
  int fill(const QObject* object, unsigned kinds);
  void clear();
  int count() const { return static_cast<int>(props_.size()); }
  const QMetaProperty& propInfo(int index) const { return props_[static_cast<size_t>(index)]; }
  QString propName(int index) const { return QString::fromLatin1(props_[static_cast<size_t>(index)].name()); }
  // The object a class-typed property holds; null for other kinds.
  QObject* propObject(int index) const;

 private:
  const QObject* object_ = nullptr;
  std::vector<QMetaProperty> props_;
};

// The class-typed properties of an object.
class TCClassesPropInfoList : public TCPropInfoList {
 public:
  explicit TCClassesPropInfoList(const QObject* object) : TCPropInfoList(object, pkClass) {}
};
