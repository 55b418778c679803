// Database filters as XML attributes, and as edit entries of the same names.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/db/db_filter.h"
#include "core/descr/edit_entry.h"
#include "core/xml/xml_node.h"

namespace {

using R = TVyX509ObjInfo;

// Attributes of the used fields, in the order they are written; a null
// name is the status attribute, named after the filter's class.
constexpr struct {
  const char* name;
  uint64_t bit;
} kFieldAttributes[] = {
    {"SubjectCommonName", R::fSubjectCommonName},
    {"SubjectOrganizationName", R::fSubjectOrganizationName},
    {"SubjectOrganizationalUnitName", R::fSubjectOrganizationalUnitName},
    {"SubjectSerialNumber", R::fSubjectUID},
    {"IssuerCommonName", R::fIssuerCommonName},
    {"IssuerOrganizationName", R::fIssuerOrganizationName},
    {"IssuerOrganizationalUnitName", R::fIssuerOrganizationalUnitName},
    {"IssuerSerialNumber", R::fIssuerSerialNumber},
    {"SubjectEMail", R::fSubjectEMail},
    {"IssuerEMail", R::fIssuerEMail},
    {"SerialNumber", R::fSerialNumber},
    {"IssuerUID", R::fIssuerUID},
    {"SubjectKeyID", R::fSubjectKeyID},
    {"IssuerKeyID", R::fIssuerKeyID},
    {nullptr, R::fStatus},
    {"RevokeReason", R::fRevokeReason},
    {"Flags", R::fFlags},
    {"AlgorithmID", R::fAlgorithmID},
    {"ExternalUserID", R::fExternalUserID},
    {"EDRPOUCode", R::fEDRPOUCode},
    {"ObjectPofileID", R::fObjectPofileID},
    {"DRFOUCode", R::fDRFOUCode},
    {"RevokationDate", R::fRevokationDate},
    {"PSPNumber", R::fPSPNumber},
    {"CardID", R::fCardID},
    {"Title", R::fTitle},
    {"UNZR", R::fUnzr},
    {"TelephoneNumber", R::fTelephoneNumber},
    {"Locality", R::fLocality},
    {"StateOrProv", R::fStateOrProv},
    {"TokenSerial", R::fTokenSerial},
};

constexpr int kDateTimeType = xvtDateTime;
constexpr size_t kMaxDateText = 63;

// Accepts a text only if the number reaches its end: "12" passes and "12a" fails. out may be
// written even on failure, so callers must check the result first. A number too large for 64 bits
// is clamped by strtoll, not refused.
bool parseNumber(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = strtoll(text.c_str(), &end, 10);
  return end != nullptr && *end == 0;
}

}  // namespace

bool setDateTimeAttr(TCXMLNode* node, const char* name, int64_t time, uint32_t flags, uint32_t bit, int valueType) {
  if ((flags & bit) == 0 || node == nullptr) return false;
  // Times within the first day have no date part: they are written as numbers.
  if (time >= 0 && time < 86400) {
    node->addAttribute(name, std::to_string(time).c_str());
    return true;
  }
  TCXEditsEntry entry;
  entry.setValueType(valueType);
  // The range is checked before the cast, because a larger time would wrap to a wrong date. A time
  // that fails here gets no attribute.
  if (time < 0 || time > UINT32_MAX || !entry.setUxDateTime(static_cast<uint32_t>(time))) return false;
  node->addAttribute(name, entry.Value().c_str());
  return true;
}

bool getDateTimeAttr(TCXMLNode* node, const char* name, int64_t& time, uint32_t& flags, uint32_t bit,
                     int valueType) {
  const TCXMLAttribute* a = node != nullptr ? node->getAttribute(name) : nullptr;
  // A missing attribute leaves time and flags untouched, so a value read earlier from another node
  // survives.
  if (a == nullptr) return false;
  // Longer text is cut before either reading is tried.
  const std::string text = a->value().substr(0, kMaxDateText);
  flags |= bit;
  TCXEditsEntry entry;
  entry.setValueType(valueType);
  entry.Value() = text;
  uint32_t t = 0;
  if (entry.getUxDateTime(t)) {
    time = t;
    return true;
  }
  // A present but unreadable attribute ends with the bit off, even if it was on before the call.
  // The plain number is tried only after the date-time reading has failed.
  flags &= ~bit;
  int64_t n = 0;
  // Only times the writer can write back are taken: a bound it would drop
  // must not stay in force unseen.
  if (!parseNumber(text, n) || n < 0 || n > UINT32_MAX) return false;
  flags |= bit;
  time = n;
  return true;
}

// Clearing the two bit words is enough to drop the old pattern, since they say which values count.
// ObjectClass must be set beforehand: "Class" is not read back, and the class decides the name of
// the status attribute.
uint32_t TVyXDBFilter::fromXML(TCXMLNode* node) {
  UsedFields = 0;
  exFlags_ = 0;
  return fromXML_Int(node);
}

uint32_t TVyXDBFilter::toXML_Int(TCXMLNode* node) {
  if (node == nullptr) return 0;
  node->addAttribute("Class", std::to_string(ObjectClass).c_str());
  // The cast writes the low 32 bits of UsedFields. "Fields" and "ExFields" are not read back here;
  // fromXML_Int rebuilds both words from the attributes it finds.
  node->addAttribute("Fields", std::to_string(static_cast<uint32_t>(UsedFields)).c_str());
  node->addAttribute("ExFields", std::to_string(exFlags_).c_str());
  for (const auto& a : kFieldAttributes) {
    if ((UsedFields & a.bit) == 0) continue;
    const char* name = a.name != nullptr ? a.name : getStatusIniName();
    // The temporary string lives until the end of the full statement, so its c_str() stays valid
    // during the call.
    node->addAttribute(name, isTextField(a.bit) ? getStrCharValue(a.bit) : std::to_string(getNumValue(a.bit)).c_str());
  }
  for (int b = 0; b < kBoundCount; ++b) setDateTimeAttr(node, boundName(b), bounds_[b], exFlags_, boundFlag(b), kDateTimeType);
  return 0;
}

uint32_t TVyXDBFilter::fromXML_Int(TCXMLNode* node) {
  // The node first, then each ancestor up to the root: an ancestor's attribute wins.
  for (TCXMLNode* n = node; n != nullptr; n = n->owner()) {
    for (const auto& a : kFieldAttributes) {
      const char* name = a.name != nullptr ? a.name : getStatusIniName();
      if (isTextField(a.bit)) {
        const std::string text = n->getStringAttr(name, "");
        // An empty or missing text does not erase what a node nearer the start supplied.
        if (!text.empty()) setStrValue(a.bit, text.c_str());
        continue;
      }
      const TCXMLAttribute* attr = n->getAttribute(name);
      int64_t value = 0;
      // A number that does not parse is skipped too, so an ancestor's bad text leaves the nearer
      // value in force.
      if (attr == nullptr || !parseNumber(attr->value(), value)) continue;
      setValueFromText(a.bit, std::to_string(value).c_str());
      // Set explicitly so that a value of 0, such as RevokeReason 0, still counts as a used field.
      UsedFields |= a.bit;
    }
    for (int b = 0; b < kBoundCount; ++b) {
      int64_t t = 0;
      if (getDateTimeAttr(n, boundName(b), t, exFlags_, boundFlag(b), kDateTimeType)) bounds_[b] = t;
    }
  }
  return 0;
}

bool TVyXDBFilter::setEntryValues(TCXEditsEntry* entry) {
  if (entry == nullptr) return false;
  // Changes this filter's own bounds, which are still local on return. Until getEntryValues has
  // converted them back, the filter should not be matched or turned into SQL, and a second call
  // would shift them again.
  toLocalDatesPars();
  for (const auto& a : kFieldAttributes) {
    const char* name = a.name != nullptr ? a.name : getStatusIniName();
    if (isTextField(a.bit))
      entry->setTextValue(name, std::string(getStrCharValue(a.bit)), UsedFields, a.bit);
    else
      entry->setNumValue(name, static_cast<uint32_t>(getNumValue(a.bit)), UsedFields, a.bit);
  }
  for (int b = 0; b < kBoundCount; ++b)
    entry->setNumValue(boundName(b), static_cast<uint32_t>(bounds_[b]), exFlags_, boundFlag(b));
  return true;
}

// A missing entry does not stop the reading: the entries that are present are still taken, and the
// result only reports the gap. Missing texts do not count as one.
bool TVyXDBFilter::getEntryValues(TCXEditsEntry* entry) {
  if (entry == nullptr) return false;
  bool all = true;
  for (const auto& a : kFieldAttributes) {
    const char* name = a.name != nullptr ? a.name : getStatusIniName();
    // Collects the bit apart from UsedFields, so a field already in use is not mistaken for one
    // found in the entry.
    uint64_t found = 0;
    if (isTextField(a.bit)) {
      std::string text;
      if (entry->getTextValue(name, text, found, a.bit) && found != 0) setStrValue(a.bit, text.c_str());
      continue;
    }
    int32_t value = 0;
    if (!entry->getNumValue(name, value, found, a.bit)) {
      all = false;
      continue;
    }
    // Flags are widened as unsigned: 0x80000000 arrives as a negative int32_t and must become
    // 2147483648. Other fields keep their sign, so a RevokeReason of -1 stays -1.
    setValueFromText(a.bit, std::to_string(a.bit == fFlags ? int64_t(uint32_t(value)) : int64_t(value)).c_str());
    UsedFields |= a.bit;
  }
  // A bound read as 0 is not in force: an upper bound of 0 would reject every row.
  for (int b = 0; b < kBoundCount; ++b) {
    // Both start at 0 for each bound, so nothing carries over from the one before. A bound without
    // an entry keeps its time and flag.
    uint32_t value = 0, found = 0;
    if (entry->getNumValue(boundName(b), value, found, boundFlag(b)))
      setBound(b, value);
    else
      all = false;
  }
  // Runs after the loop to convert the newly read bounds, and also takes those that had no entry.
  // These must still be in local time, which is why setEntryValues has to come first. The
  // conversion happens even when the answer is false, but not for a null entry.
  toGMTDatePars();
  return all;
}
