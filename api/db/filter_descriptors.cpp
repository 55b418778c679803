/*
 * Fills the named sets that offer the choices of filter fields, and builds filters that look for
 * rows sharing a row's key fields. initFBDescriptors passes its entries through one helper, with
 * captions from the core library's tables or from translated literals, then gives some sets
 * further names. The filter builders turn a textual key definition into a field mask and accept a
 * filter only when the whole mask was filled from the row.
 */
#include "api/db/filter_descriptors.h"

#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#include <string>

#include "core/common/shared_texts.h"
#include "core/descr/flag_sets.h"
#include "core/oid/national_objects.h"
#include "core/profiles/profile_descriptor.h"
#include "core/profiles/profile_list.h"
#include "rtl/translate.h"

namespace {

// The entry standing for "none" of a set carries this marker.
constexpr uint32_t kNoneEntry = 1;

// A null caption is registered as an empty text, so a lookup's result can be passed on unchecked.
void add(const char* set, std::string name, const char* caption, uint64_t value, uint32_t options = 0) {
  const TCFBoxField f{std::move(name), caption != nullptr ? caption : "", value, options};
  addFBField(set, &f);
}

// Status codes and their bits in a status set (one table with the filters').
void addStatusSet(const char* set, bool request) {
  TVyXDBFilter probe(request ? 3 : TVyXDBFilter::kCertificateClass);
  for (int bit = 16; bit <= 30; ++bit) {
    const uint32_t flag = uint32_t(1) << bit;
    int32_t code = probe.mapFlagsToStatus(flag);
    if (!request && flag == TVyXDBFilter::kHoldSetBit) code = 0x2004;  // blocked: held
    // The fourth hex digit of a code tells its kind: 1 for requests, 2 for certificates. The held
    // entry passes with 0x2004 and is named "8196", the code in decimal, while its value is the
    // bit.
    const bool ofSet = request ? (code & 0xF000) == 0x1000 : (code & 0xF000) == 0x2000;
    if (code == 0 || !ofSet) continue;
    add(set, std::to_string(code), getXStatusText(static_cast<unsigned>(code)), flag);
  }
}

}  // namespace

void initFBDescriptors() {
  for (int i = 0; i <= 29; ++i) {
    const char* text = getFlagText(1 << i);
    // A bit without a text is left out, so the names can have gaps; bit 5 is "fl5" with value 32.
    if (text != nullptr && *text != 0) add("Flags", "fl" + std::to_string(i), text, uint64_t(1) << i);
  }

  add("ObjectPofileID", "no_profile", vlmTranslateString("Без профиля"), 0, kNoneEntry);
  if (TCXProfilesList* profiles = getDefPFList())
    for (int i = 0; i < profiles->count(); ++i)
      if (const TCXProfileDescriptor* p = profiles->at(i))
        add("ObjectPofileID", p->name(), p->caption.c_str(), static_cast<uint64_t>(p->id));

  for (int reason : {0, 1, 2, 3, 4, 5, 6, 8, 9})
    add("RevokeReason", "rsn" + std::to_string(reason), getRevokedReason(reason), static_cast<uint64_t>(reason),
        reason == 0 ? kNoneEntry : 0);

  addStatusSet("ReqStatus", true);
  addStatusSet("CertStatus", false);

  add("AlgorithmID", "all", vlmTranslateString("Любой"), 0);
  // The value is OpenSSL's numeric identifier. NID_undef is 0, which is already the value of
  // "all", so an algorithm without an identifier is left out.
  for (int nid : {vyNid(VyObj::Dstu4145le), NID_rsaEncryption, NID_X9_62_id_ecPublicKey})
    if (nid != NID_undef) add("AlgorithmID", OBJ_nid2sn(nid), OBJ_nid2ln(nid), static_cast<uint64_t>(nid));

  add("ReqDateFlags", "expiredSigner", vlmTranslateString("С просроченными сертификатами удостоверителей"), 0x80000);
  add("ReqDateFlags", "presheduleGen", vlmTranslateString("Сгенерированные досрочно"), 0x100000);

  addFBAlias("ObjectPofileID", "IssuerPofileID");
  addFBAlias("Flags", "IssuerFlags");
  addFBAlias("Flags", "PrevCertFlags");
  addFBAlias("CertStatus", "PrevCertStatus");
  addFBAlias("CertStatus", "IssuerCertStatus");

  add("ACRLType", "anyCRL", vlmTranslateString("Любой"), 0);
  add("ACRLType", "baseCRL", vlmTranslateString("Базовый"), 1);
  add("ACRLType", "deltaCRL", vlmTranslateString("Дельта"), 2);
  add("issueAs", "default", vlmTranslateString("По-умолчанию"), 0);
  add("issueAs", "asNEDP", vlmTranslateString("Издать как простой сертфикат"), 1);
}

bool initUniqueFilter(const TVyXDBDescriptor& row, const char* definition, TVyXDBFilter& filter) {
  std::string names = definition != nullptr ? definition : "";
  for (char& c : names)
    if (c == '+') c = ',';
  // The lookup reads a ',' list, hence the swap above: "Status+Flags" becomes "Status,Flags". A
  // definition that yields no usable mask returns before the filter is touched.
  const uint64_t mask = fbFlagsByText("VyXDBFields", names.c_str(), true);
  if (mask == 0 || mask == kUnknownFlags) return false;
  filter.updateFrom(row, mask);
  // A filter with only part of the key would match on fewer fields than the definition asks for.
  // It has been changed by now, so on false its content is not to be used.
  return (filter.UsedFields & mask) == mask;
}

int initUniqueFilterList(const TVyXDBDescriptor& row, const char* definitions,
                         std::vector<std::unique_ptr<TVyXDBFilter>>& filters) {
  const std::string text = definitions != nullptr ? definitions : "";
  size_t start = 0;
  // With <= an empty text gets one pass and a trailing comma an empty last item; both are skipped.
  // "A+B, C" gives "A+B" and "C", and the last pass sets start to size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    const size_t first = item.find_first_not_of(" \t"), last = item.find_last_not_of(" \t");
    item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
    TVyXDBFilter filter(TVyXDBFilter::kCertificateClass);
    if (!item.empty() && initUniqueFilter(row, item.c_str(), filter))
      filters.push_back(std::make_unique<TVyXDBFilter>(filter));
    start = end + 1;
  }
  return static_cast<int>(filters.size());
}
