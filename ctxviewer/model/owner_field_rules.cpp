/*
 * Judges and derives the owner's field values without keeping any state: each function answers
 * from its arguments alone. The check functions return a verdict that passes by default, and a
 * rule that does not apply to the field returns that default. The proposal functions return an
 * empty string when the editor should leave the other field as it is.
 */
#include "ctxviewer/model/owner_field_rules.h"

#include "core/descr/edit_entry.h"
#include "core/oid/national_objects.h"
#include "rtl/TCString.h"
#include "rtl/TCStringList.h"
#include "rtl/translit.h"

namespace {

// The attribute whose value may hold at most kOwnerLimitedLength characters.
constexpr int kOwnerLimitedObject = 1114;
constexpr int kOwnerLimitedLength = 10;

TOwnerFieldVerdict ownerFails(TOwnerFieldMessage message) {
  TOwnerFieldVerdict verdict;
  verdict.passes = false;
  verdict.message = message;
  return verdict;
}

}  // namespace

// Cuts characters with codes up to 32 from both ends. For a tab, a space, "ab" and a space, b
// stops at 2 and e at 4, so mid(2, 2) gives "ab". For a blank text b meets e and the result is
// empty.
QString ownerTrimmed(const QString& text) {
  int b = 0;
  int e = static_cast<int>(text.size());
  while (b < e && text[b].unicode() <= 32) ++b;
  while (e > b && text[e - 1].unicode() <= 32) --e;
  return text.mid(b, e - b);
}

TOwnerFieldVerdict checkOwnerRequired(const TOwnerField& field, const TOwnerNeighbours& neighbours) {
  if (!field.value.empty() || !field.required || !field.enabled || field.presetByPattern) return {};
  if (field.alternatives.empty()) return ownerFails(TOwnerFieldMessage::kRequired);
  TCStringList names;
  // The list "a, b" is split at the comma into "a" and " b"; the trim below removes the blank so
  // that the lookup gets the bare name.
  names.assignText(field.alternatives.c_str(), ",");
  for (int i = 0; i < names.count(); ++i) {
    TCString name(*names.at(i));
    name.trim();
    const std::string* other = neighbours ? neighbours(name.str()) : nullptr;
    if (other != nullptr && !other->empty()) return {};
  }
  return ownerFails(TOwnerFieldMessage::kOneOfRequired);
}

TOwnerFieldVerdict checkOwnerLength(const TOwnerField& field) {
  const VyObj limited = vyObjByLegacyNumber(kOwnerLimitedObject);
  // A field without an attribute, or one with a different attribute, has no limit and passes.
  if (limited == VyObj::Count || field.nid == 0 || !vyIs(field.nid, limited)) return {};
  // Decoding first makes this a count of characters, not bytes: ten Cyrillic letters take 20 bytes
  // in UTF-8 but have size 10 and pass.
  if (ownerTrimmed(QString::fromUtf8(field.value.c_str())).size() <= kOwnerLimitedLength) return {};
  TOwnerFieldVerdict verdict = ownerFails(TOwnerFieldMessage::kTooLong);
  verdict.limit = kOwnerLimitedLength;
  return verdict;
}

TOwnerFieldVerdict checkOwnerEmail(const TOwnerField& field) {
  if (!TCString(field.name).equalsIC("email")) return {};
  TCString value(field.value);
  value.trim();
  // A blank address passes here; whether the field may stay empty is decided by
  // checkOwnerRequired.
  if (value.isEmpty()) return {};
  const std::string& v = value.str();
  const size_t at = v.find('@');
  // The second search starts behind the first '@', so "a@b" passes while "a@b@c" and "@ab" fail.
  const bool wellFormed = v.size() >= 3 && at != std::string::npos && v.find('@', at + 1) == std::string::npos &&
                          at != 0 && at != v.size() - 1;
  if (!wellFormed) return ownerFails(TOwnerFieldMessage::kMalformed);
  for (char c : v) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x7B && u <= 0x7F) {
      TOwnerFieldVerdict verdict = ownerFails(TOwnerFieldMessage::kForbiddenChar);
      verdict.forbidden = c;
      return verdict;
    }
  }
  return {};
}

bool ownerFieldAbove(const std::vector<std::string>& order, const char* upper, const char* lower) {
  int up = -1;
  int low = -1;
  for (int i = 0; i < static_cast<int>(order.size()); ++i) {
    const TCString name(order[static_cast<size_t>(i)]);
    // The first match of each name counts. A name that is not found stays at -1, which makes the
    // answer false.
    if (up < 0 && name.equalsIC(upper)) up = i;
    if (low < 0 && name.equalsIC(lower)) low = i;
  }
  return up >= 0 && low >= 0 && up < low;
}

TOwnerNameParts splitOwnerCommonName(const QString& commonName) {
  // "A B C" gives "A" and "B C"; a text without a blank is all surname.
  const int blank = commonName.indexOf(' ');
  if (blank < 0) return {commonName, QString()};
  return {commonName.left(blank), commonName.mid(blank + 1).trimmed()};
}

QString composeOwnerCommonName(const QString& surname, const QString& givenNames) {
  const QString s = ownerTrimmed(surname);
  const QString g = ownerTrimmed(givenNames);
  if (s.isEmpty() || g.isEmpty()) return QString();
  return s + " " + g;
}

QString proposeOwnerTaxNumber(const QString& passport, const QString& currentTax, const QString& lastProposal) {
  const QByteArray number = ownerTrimmed(passport).toUtf8();
  // A tax number equal to the last proposal may be replaced, any other is the user's own: after
  // the proposal "AB1", a current "AB1" gives way to a new one, but "77" stays.
  if (number.isEmpty() || (!currentTax.isEmpty() && currentTax != lastProposal)) return QString();
  return QString::fromUtf8(uaTranslit(number.constData()).c_str()).toUpper();
}

bool ownerRegionClearedFor(const std::string& locality) { return strIsKiev(locality); }
