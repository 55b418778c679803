#include "api/flatimpl/crl_rev_map.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/crl/crl_object.h"
#include "core/crl/x509_rev.h"

namespace {

constexpr int kCrlMapHoldReason = 6;
constexpr char kCrlMapHexDigits[] = "0123456789ABCDEF";

// One CRL entry while the map is built: its serial and place in the pair.
struct CrlMapEntryRef {
  char serial[TCRevokeInfo::kSerialChars + 1];
  int sequence;
  const X509_REVOKED* entry;
};

bool entryBefore(const CrlMapEntryRef& a, const CrlMapEntryRef& b) {
  const int c = strcmp(a.serial, b.serial);
  return c != 0 ? c < 0 : a.sequence < b.sequence;
}

// The canonical text of a serial into out, cut to its size; answers out.
const char* writeSerialText(const ASN1_INTEGER* serial, char (&out)[TCRevokeInfo::kSerialChars + 1]) {
  const unsigned char* p = ASN1_STRING_get0_data(serial);
  int n = ASN1_STRING_length(serial);
  while (n > 0 && *p == 0) ++p, --n;
  size_t k = 0;
  const size_t last = sizeof out - 1;
  if (ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER && n > 0) out[k++] = '-';
  if (n == 0) out[k++] = '0';
  if (n > 0 && *p < 0x10) {
    out[k++] = kCrlMapHexDigits[*p];
    ++p, --n;
  }
  for (; n > 0 && k + 2 <= last; ++p, --n) {
    out[k++] = kCrlMapHexDigits[*p >> 4];
    out[k++] = kCrlMapHexDigits[*p & 0xF];
  }
  out[k] = 0;
  return out;
}

void appendEntries(const TVyXCrl& crl, int& sequence, std::vector<CrlMapEntryRef>& out) {
  const int n = crl.numRev();
  for (int i = 0; i < n; ++i) {
    const X509_REVOKED* e = crl.revoked_at(i);
    if (e == nullptr) continue;
    CrlMapEntryRef ref{};
    writeSerialText(X509_REVOKED_get0_serialNumber(e), ref.serial);
    ref.sequence = sequence++;
    ref.entry = e;
    out.push_back(ref);
  }
}

}  // namespace

std::string canonicalSerialText(const ASN1_INTEGER* serial) {
  char text[TCRevokeInfo::kSerialChars + 1];
  return serial == nullptr ? std::string() : std::string(writeSerialText(serial, text));
}

std::string canonicalSerialText(const char* hex) {
  if (hex == nullptr) return {};
  std::string out;
  if (*hex == '-') out = "-", ++hex;
  while (*hex == '0') ++hex;
  for (; *hex != 0; ++hex) out += static_cast<char>(toupper(static_cast<unsigned char>(*hex)));
  if (out.empty() || out == "-") return "0";
  return out;
}

void TVyXLibCrlMap::rebuild(const TVyXCrl& crl) {
  std::lock_guard<std::mutex> hold(crlMapLock_);
  TVyXCrlLocker crlHold(crl, true);
  std::vector<CrlMapEntryRef> refs;
  int sequence = 0;
  appendEntries(crl, sequence, refs);
  if (crl.getDelta() != nullptr) appendEntries(*crl.getDelta(), sequence, refs);
  std::sort(refs.begin(), refs.end(), entryBefore);
  items_.clear();
  for (size_t i = 0; i < refs.size();) {
    size_t end = i + 1;
    while (end < refs.size() && strcmp(refs[end].serial, refs[i].serial) == 0) ++end;
    // The newest entry gives the state; the older ones only count holds.
    TVyX509LibRevInfo item{};
    item.info.simpleSet(refs[end - 1].entry, false);
    memcpy(item.info.serial, refs[i].serial, sizeof item.info.serial);
    item.holdCount = item.info.reason == kCrlMapHoldReason ? 1 : 0;
    for (size_t k = i; k + 1 < end; ++k)
      if (getRevRevokeReason(refs[k].entry) == kCrlMapHoldReason) ++item.holdCount;
    items_.push_back(item);
    i = end;
  }
  entryCount_ = sequence;
}

void TVyXLibCrlMap::clear() {
  std::lock_guard<std::mutex> hold(crlMapLock_);
  items_.clear();
  entryCount_ = 0;
}

const TVyX509LibRevInfo* TVyXLibCrlMap::find(const std::string& serial) const {
  std::lock_guard<std::mutex> hold(crlMapLock_);
  auto it = std::lower_bound(items_.begin(), items_.end(), serial, [](const TVyX509LibRevInfo& item, const std::string& s) {
    return strcmp(item.info.serial, s.c_str()) < 0;
  });
  return it != items_.end() && serial == it->info.serial ? &*it : nullptr;
}
