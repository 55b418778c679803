/*
 * Writes single object properties to a configuration store and reads them back, choosing the
 * stored form by propKindOf. Integers and characters are stored as 32-bit numbers; enumerations,
 * sets, strings and 64-bit integers as text. saveProperty and loadProperty mirror each other, so a
 * change to a stored form has to be made on both sides. Floating-point and object properties fall
 * to the default case and answer false.
 */
#include "ctxviewer/framework/PropertyValues.h"

#include <QMetaEnum>
#include <QObject>
#include <QVariant>

#include "ctxviewer/framework/PropInfoList.h"
#include "ctxviewer/framework/qtext.h"

namespace {
constexpr int kTextBufferSize = 32768;

bool isUnsignedType(const QMetaType& type) {
  switch (type.id()) {
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

uint32_t ordinalOf(const QMetaProperty& p, const QVariant& v) {
  if (p.metaType().id() == QMetaType::QChar) return v.toChar().unicode();
  // A negative int survives as its 32-bit pattern: -1 is stored as 4294967295, and the cast to
  // int32_t in ordinalValue makes it -1 again.
  return static_cast<uint32_t>(v.toLongLong());
}

QVariant ordinalValue(const QMetaProperty& p, uint32_t value) {
  if (p.metaType().id() == QMetaType::QChar) return QVariant::fromValue(QChar(static_cast<char16_t>(value)));
  if (isUnsignedType(p.metaType())) return QVariant(value);
  return QVariant(static_cast<int>(static_cast<int32_t>(value)));
}

QByteArray enumText(const QMetaProperty& p, const QVariant& v) {
  if (p.metaType().id() == QMetaType::Bool) return v.toBool() ? "True" : "False";
  const char* key = p.enumerator().valueToKey(v.toInt());
  return key ? QByteArray(key) : QByteArray::number(v.toInt());
}

// out is set only on success. The two bool words match in any letter case, while enumeration keys
// must match exactly.
bool enumValue(const QMetaProperty& p, const QByteArray& text, QVariant& out) {
  if (p.metaType().id() == QMetaType::Bool) {
    if (text.compare("True", Qt::CaseInsensitive) == 0) out = true;
    else if (text.compare("False", Qt::CaseInsensitive) == 0) out = false;
    else return false;
    return true;
  }
  bool ok = false;
  int value = p.enumerator().keyToValue(text.constData(), &ok);
  if (ok) out = value;
  return ok;
}

bool setValue(const QMetaProperty& p, const QByteArray& text, QVariant& out) {
  // No keys means the empty set, which is a valid value and not a failed read.
  if (text.trimmed().isEmpty()) {
    out = 0;
    return true;
  }
  QByteArray keys = text;
  // Sets are stored with commas, but keysToValue separates keys by '|', so "a,b" becomes "a|b".
  // One unknown key refuses the whole text.
  keys.replace(',', '|');
  bool ok = false;
  int value = p.enumerator().keysToValue(keys.constData(), &ok);
  if (ok) out = value;
  return ok;
}

bool readText(TCBaseCFGFile& store, const char* valueName, QByteArray& out) {
  TCString text;
  if (!store.readText(valueName, text, kTextBufferSize)) return false;
  out = QByteArray(text.c_str(), static_cast<qsizetype>(text.length()));
  return true;
}

bool int64Value(const QMetaProperty& p, TCBaseCFGFile& store, const char* valueName, QVariant& out) {
  QByteArray text;
  bool ok = false;
  if (readText(store, valueName, text)) {
    // Unsigned types are parsed separately because values above 9223372036854775807 do not fit
    // toLongLong. Text that is present but not a number fails here, without a try at the numeric
    // form below.
    if (isUnsignedType(p.metaType())) out = text.trimmed().toULongLong(&ok);
    else out = text.trimmed().toLongLong(&ok);
    return ok;
  }
  // A value stored by an older version holds the low 32 bits as a number.
  uint32_t low = 0;
  if (!store.readInt(valueName, low, 0)) return false;
  out = static_cast<qulonglong>(low);
  return true;
}
}  // namespace

bool saveProperty(TCBaseCFGFile& store, QObject* object, const char* propName, const char* valueName) {
  QMetaProperty p = findProperty(object, propName);
  // Also covers a null object, for which findProperty returns an invalid property.
  if (!p.isValid()) return false;
  const QVariant v = p.read(object);
  switch (propKindOf(p)) {
    case pkInteger:
    case pkChar:
      store.writeInt(valueName, ordinalOf(p, v));
      return true;
    case pkEnumeration:
      store.writeString(valueName, enumText(p, v).constData());
      return true;
    case pkSet:
      store.writeString(valueName, p.enumerator().valueToKeys(v.toInt()).replace('|', ',').constData());
      return true;
    case pkString:
      // The temporary byte arrays live until the end of the statement, so the pointers from
      // constData stay valid during the call.
      store.writeString(valueName, p.metaType().id() == QMetaType::QByteArray ? v.toByteArray().constData()
                                                                              : v.toString().toUtf8().constData());
      return true;
    case pkInt64:
      store.writeString(valueName, isUnsignedType(p.metaType()) ? QByteArray::number(v.toULongLong()).constData()
                                                                : QByteArray::number(v.toLongLong()).constData());
      return true;
    default:
      return false;
  }
}

bool loadProperty(TCBaseCFGFile& store, QObject* object, const char* propName, const char* valueName) {
  QMetaProperty p = findProperty(object, propName);
  // Loading asks for more than saving does: a read-only property can be saved but is refused here.
  if (!p.isValid() || !p.isWritable()) return false;
  QVariant value;
  QByteArray text;
  switch (propKindOf(p)) {
    case pkInteger:
    case pkChar: {
      uint32_t n = 0;
      if (!store.readInt(valueName, n, 0)) return false;
      value = ordinalValue(p, n);
      break;
    }
    case pkEnumeration:
      if (!readText(store, valueName, text) || !enumValue(p, text, value)) return false;
      break;
    case pkSet:
      if (!readText(store, valueName, text) || !setValue(p, text, value)) return false;
      break;
    case pkString:
      if (!readText(store, valueName, text)) return false;
      value = p.metaType().id() == QMetaType::QByteArray ? QVariant(text) : QVariant(QString::fromUtf8(text));
      break;
    case pkInt64:
      if (!int64Value(p, store, valueName, value)) return false;
      break;
    default:
      return false;
  }
  // Reached only with a complete value: a failed read or parse has returned before this, leaving
  // the property as it was. write converts the value to the property's type and answers false when
  // it cannot.
  return p.write(object, value);
}
