/*
 * Sorts an object's Qt properties into value kinds and lists those a caller asks for. fill walks
 * the meta-object, inherited properties included, and keeps the readable ones whose propKindOf bit
 * is in the mask; propObject later reads a listed property from the object given to fill. The list
 * holds that object as a plain pointer, so the object must still exist at such a read.
 */
#include "ctxviewer/framework/PropInfoList.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <cstring>

TPropKind propKindOf(const QMetaProperty& p) {
  // Flags are tested first because isEnumType is true for them as well.
  if (p.isFlagType()) return pkSet;
  if (p.isEnumType()) return pkEnumeration;
  const QMetaType type = p.metaType();
  // Each QObject class pointer has a type id of its own, so the type flag is tested and not the
  // id.
  if (type.flags() & QMetaType::PointerToQObject) return pkClass;
  switch (type.id()) {
    case QMetaType::Bool:
      return pkEnumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::UChar:
    case QMetaType::SChar:
      return pkInteger;
    case QMetaType::Char:
    case QMetaType::QChar:
      return pkChar;
    case QMetaType::Float:
    case QMetaType::Double:
      return pkFloat;
    case QMetaType::QString:
    case QMetaType::QByteArray:
      return pkString;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return pkInt64;
    case QMetaType::QStringList:
      return pkClass;
    default:
      return pkNone;
  }
}

bool isStringListProperty(const QMetaProperty& p) { return p.metaType().id() == QMetaType::QStringList; }

bool isComponent(const QObject* object) {
  return object && (object->isWidgetType() || !object->objectName().isEmpty());
}

QMetaProperty findProperty(const QObject* object, const char* name) {
  if (!object || !name) return {};
  const QMetaObject* mo = object->metaObject();
  int index = mo->indexOfProperty(name);
  return index < 0 || !mo->property(index).isReadable() ? QMetaProperty() : mo->property(index);
}

int TCPropInfoList::fill(const QObject* object, unsigned kinds) {
  clear();
  object_ = object;
  if (!object) return 0;
  const QMetaObject* mo = object->metaObject();
  for (int i = 0; i < mo->propertyCount(); ++i) {
    QMetaProperty p = mo->property(i);
    if (!p.isReadable() || std::strcmp(p.name(), "objectName") == 0) continue;
    // pkNone is 0 and fails every mask, so properties of other types are dropped.
    if (propKindOf(p) & kinds) props_.push_back(p);
  }
  std::sort(props_.begin(), props_.end(),
            [](const QMetaProperty& a, const QMetaProperty& b) { return std::strcmp(a.name(), b.name()) < 0; });
  return count();
}

void TCPropInfoList::clear() {
  props_.clear();
  object_ = nullptr;
}

QObject* TCPropInfoList::propObject(int index) const {
  // index is not checked and must lie in 0 to count() - 1. A string list is pkClass too but gives
  // null here.
  const QMetaProperty& p = propInfo(index);
  if (!object_ || !(p.metaType().flags() & QMetaType::PointerToQObject)) return nullptr;
  return p.read(object_).value<QObject*>();
}
