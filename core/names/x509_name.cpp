/*
 * Wraps one crypto-library name that each object owns for itself: set duplicates its argument, and
 * copying goes through set. Text enters through addEntryByNid, which picks the ASN.1 string type,
 * and leaves through getEntry, which converts the stored string types to UTF-8; the one-line, file
 * and HTML forms are built on these two. Decoding replaces the held name only when the input is
 * the exact encoding of its own entries.
 */
#include "core/names/x509_name.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/common/html_view_settings.h"
#include "core/common/shared_texts.h"
#include "core/names/name_list.h"
#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"

namespace {

// The DER of a name built anew from the entries of n, relative
// distinguished names kept together: unlike i2d of n itself, which returns
// the bytes n was read from.
std::vector<unsigned char> encodeEntriesAfresh(const X509_NAME* n) {
  X509_NAME* fresh = X509_NAME_new();
  if (!fresh) return {};
  bool built = true;
  for (int i = 0; built && i < X509_NAME_entry_count(n); ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(n, i);
    // The library numbers the relative distinguished names, and entries of one share a number.
    // Passing -1 as the set joins the entry to the previous one, 0 starts a new one: numbers 0, 1,
    // 1 give the arguments 0, 0, -1.
    const bool sameRdn = i > 0 && X509_NAME_ENTRY_set(e) == X509_NAME_ENTRY_set(X509_NAME_get_entry(n, i - 1));
    built = X509_NAME_add_entry(fresh, e, -1, sameRdn ? -1 : 0) == 1;
  }
  std::vector<unsigned char> out;
  const int len = built ? i2d_X509_NAME(fresh, nullptr) : 0;
  if (len > 0) {
    out.resize(static_cast<size_t>(len));
    unsigned char* w = out.data();
    // i2d advances w, so out itself keeps the start of the buffer. An empty result stands for
    // failure, and _do_d2i then rejects the name.
    if (i2d_X509_NAME(fresh, &w) != len) out.clear();
  }
  X509_NAME_free(fresh);
  return out;
}

std::string asn1Text(const ASN1_STRING* s) {
  if (!s) return {};
  const unsigned char* d = ASN1_STRING_get0_data(s);
  int len = ASN1_STRING_length(s);
  if (!d || len <= 0) return {};
  if (ASN1_STRING_type(s) == V_ASN1_BMPSTRING) {
    std::string out;
    // Two bytes, high byte first, make one unit; an odd last byte is ignored.
    for (int i = 0; i + 1 < len; i += 2) {
      unsigned long cp = (static_cast<unsigned long>(d[i]) << 8) | d[i + 1];
      // A surrogate pair forms one character beyond the basic plane.
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < len) {
        unsigned long lo = (static_cast<unsigned long>(d[i + 2]) << 8) | d[i + 3];
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
          // step of i skips the low half, which would otherwise be written as a character of its
          // own.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      vydoc::appendUtf8(out, cp);
    }
    return out;
  }
  std::string raw(reinterpret_cast<const char*>(d), static_cast<size_t>(len));
  // Valid UTF-8 stored under another string type also passes unchanged; only bytes that fail the
  // check are converted below.
  if (ASN1_STRING_type(s) == V_ASN1_UTF8STRING || vydoc::isValidUtf8(raw)) return raw;
  // Other string types are 8-bit: read them as Latin-1 so the text stays UTF-8.
  std::string out;
  for (unsigned char c : raw) vydoc::appendUtf8(out, c);
  return out;
}

const char* longNameOf(int nid) {
  const char* ln = VyX_OBJ_nid2ln(nid);
  return ln ? ln : "";
}

const char* shortNameOf(int nid) {
  const char* sn = OBJ_nid2sn(nid);
  return sn ? sn : "";
}

}  // namespace

TVyX509Name::TVyX509Name() : name_(X509_NAME_new()) {}

TVyX509Name::TVyX509Name(const X509_NAME* n) { set(n); }

TVyX509Name::TVyX509Name(const TVyX509Name& other) : TCASN1Base(other) { set(other.name_); }

TVyX509Name& TVyX509Name::operator=(const TVyX509Name& other) {
  if (this != &other) set(other.name_);
  return *this;
}

TVyX509Name::~TVyX509Name() { X509_NAME_free(name_); }

// Copies before freeing, so n may be the name held here. A null n or a failed copy leaves an empty
// name in place of the old one, so the other methods normally have a name to work on.
void TVyX509Name::set(const X509_NAME* n) {
  X509_NAME* copy = n ? X509_NAME_dup(n) : nullptr;
  X509_NAME_free(name_);
  name_ = copy ? copy : X509_NAME_new();
}

X509_NAME* TVyX509Name::get(bool copy) const { return copy ? X509_NAME_dup(name_) : name_; }

void TVyX509Name::clean() { set(nullptr); }

std::vector<unsigned char> TVyX509Name::toDer() const {
  // The first call, without a buffer, only measures; the second writes through p, which it
  // advances.
  int n = i2d_X509_NAME(name_, nullptr);
  if (n <= 0) return {};
  std::vector<unsigned char> out(static_cast<size_t>(n));
  unsigned char* p = out.data();
  i2d_X509_NAME(name_, &p);
  return out;
}

int TVyX509Name::_do_i2d(unsigned char* out) {
  unsigned char* p = out;
  return i2d_X509_NAME(name_, out ? &p : nullptr);
}

const unsigned char* TVyX509Name::_do_d2i(const unsigned char* p, int size) {
  const unsigned char* q = p;
  X509_NAME* n = d2i_X509_NAME(nullptr, &q, size);
  if (!n) return p;
  // The name keeps the bytes it was read from and writes them back: a lax
  // encoding (a long-form or indefinite length, for one) would then be
  // written out as it came. Only a name whose entries, encoded afresh, give
  // the same bytes is taken.
  const std::vector<unsigned char> fresh = encodeEntriesAfresh(n);
  // q - p is the number of bytes the decoder consumed, so data following the name does not matter;
  // only the name's own bytes must match.
  const bool canonical = !fresh.empty() && static_cast<long>(fresh.size()) == q - p &&
                         std::memcmp(fresh.data(), p, fresh.size()) == 0;
  if (!canonical) {
    X509_NAME_free(n);
    return p;
  }
  // The old name is released only once the new one is accepted, so rejected input leaves the
  // object unchanged.
  X509_NAME_free(name_);
  name_ = n;
  return q;
}

int TVyX509Name::derSize() const { return i2d_X509_NAME(name_, nullptr); }

int TVyX509Name::entryCount() const { return X509_NAME_entry_count(name_); }

// An index out of range gives 0, which is NID_undef, the same result as for an attribute type the
// library does not know.
int TVyX509Name::nid(int i) const {
  X509_NAME_ENTRY* e = X509_NAME_get_entry(name_, i);
  return e ? OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)) : 0;
}

std::string TVyX509Name::getEntry(int i) const {
  if (i < 0 || i >= entryCount()) return {};
  return asn1Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name_, i)));
}

// Finds only the first entry of the type; repeated attributes need nid and getEntry by index. An
// unknown NID and an absent attribute both give an empty text.
std::string TVyX509Name::getEntryByNid(int n) const {
  if (n == NID_undef || !OBJ_nid2obj(n)) return {};
  int i = X509_NAME_get_index_by_NID(name_, n, -1);
  return i < 0 ? std::string() : getEntry(i);
}

// Accepts a short name, a long name or a dotted OID, whereas addEntryByName takes short names
// only.
int TVyX509Name::getNidByName(const std::string& name) { return OBJ_txt2nid(name.c_str()); }

std::string TVyX509Name::entryBySn(const std::string& name) const {
  int n = getNidByName(name);
  return n == NID_undef ? std::string() : getEntryByNid(n);
}

std::vector<std::string> TVyX509Name::entryList(int i) const {
  int n = nid(i);
  return {shortNameOf(n), longNameOf(n), getEntry(i)};
}

// Falls back from common name to organization to organizational unit, taking the first that is not
// empty.
std::string TVyX509Name::getCName() const {
  std::string s = commonName();
  if (s.empty()) s = getEntryByNid(NID_organizationName);
  if (s.empty()) s = getEntryByNid(NID_organizationalUnitName);
  return s;
}

bool TVyX509Name::addEntryByNid(int n, const std::string& value) {
  if (value.empty() || n == NID_undef) return false;
  bool high = false;
  for (unsigned char c : value) high = high || c >= 0x80;
  int len = static_cast<int>(value.size());
  auto bytes = reinterpret_cast<const unsigned char*>(value.data());
  int type;
  // ASN1_PRINTABLE_type answers IA5String when a character lies outside the PrintableString set.
  // So "Acme Ltd" stays printable, "A_B" goes out as UTF8String because of the underscore, and
  // text with bytes from 0x80 up must be valid UTF-8 or is refused.
  if (high || ASN1_PRINTABLE_type(bytes, len) == V_ASN1_IA5STRING) {
    if (!vydoc::isValidUtf8(value)) return false;
    type = V_ASN1_UTF8STRING;
  } else {
    type = ASN1_PRINTABLE_type(bytes, len);
    if (n == NID_description) type = V_ASN1_UTF8STRING;
    if (n == NID_pkcs9_emailAddress || n == NID_pkcs9_unstructuredName) type = V_ASN1_IA5STRING;
  }
  // Position -1 appends at the end, and set 0 makes the entry a relative distinguished name of its
  // own.
  return X509_NAME_add_entry_by_NID(name_, n, type, bytes, len, -1, 0) == 1;
}

bool TVyX509Name::addEntryByName(const std::string& shortName, const std::string& value) {
  int n = OBJ_sn2nid(shortName.c_str());
  return n != NID_undef && addEntryByNid(n, value);
}

void TVyX509Name::delEntry(int i) {
  if (i < 0 || i >= entryCount()) return;
  // Deleting only unlinks the entry and hands it to the caller, so it must be freed here.
  X509_NAME_ENTRY_free(X509_NAME_delete_entry(name_, i));
}

// Returns 1 when an entry was removed, -1 when the name has none of this type and 0 for an unknown
// NID. Only the first match goes.
int TVyX509Name::delEntryByNid(int n) {
  if (n == NID_undef || !OBJ_nid2obj(n)) return 0;
  int i = X509_NAME_get_index_by_NID(name_, n, -1);
  if (i < 0) return -1;
  delEntry(i);
  return 1;
}

int TVyX509Name::delEntryBySN(const char* sn) {
  int n = sn ? OBJ_sn2nid(sn) : NID_undef;
  return n == NID_undef ? 0 : delEntryByNid(n);
}

int TVyX509Name::cleanupEmptyFields() {
  // Runs from the end, because a deletion shifts the entries after it and a forward loop would
  // step over one.
  for (int i = entryCount() - 1; i >= 0; --i) {
    const ASN1_STRING* d = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name_, i));
    if (!d || ASN1_STRING_length(d) == 0) delEntry(i);
  }
  return entryCount();
}

bool TVyX509Name::isEquivalent(const TVyX509Name& other) const {
  // Equal as multisets of (attribute type, value without letter case): the
  // order of entries does not matter, repeated types pair one to one.
  auto folded = [](const TVyX509Name& n) {
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < n.entryCount(); ++i) {
      char oid[128] = {};
      // The final 1 asks for the dotted number, so attribute types without a registered name are
      // told apart too.
      OBJ_obj2txt(oid, sizeof oid, X509_NAME_ENTRY_get_object(X509_NAME_get_entry(n.name_, i)), 1);
      items.emplace_back(oid, vydoc::toLowerUtf8(n.getEntry(i)));
    }
    std::sort(items.begin(), items.end());
    return items;
  };
  // CN=A, O=b therefore equals O=B, CN=a, but two entries CN=A do not equal a single one.
  return entryCount() == other.entryCount() && folded(*this) == folded(other);
}

// The library's comparison depends on entry order, so for CN=A, O=B against O=B, CN=A both == and
// != are true. Choose the operator by the meaning needed.
bool TVyX509Name::operator!=(const TVyX509Name& other) const { return X509_NAME_cmp(name_, other.name_) != 0; }

std::string TVyX509Name::oneLine() const {
  // With no buffer given the library allocates the text, which is why it is released with
  // OPENSSL_free.
  char* s = X509_NAME_oneline(name_, nullptr, 0);
  if (!s) return {};
  std::string out(s);
  OPENSSL_free(s);
  return out;
}

// Replaces the whole name. Items without '=', with an unknown short name or with an empty value
// are dropped without notice.
void TVyX509Name::fromOneLine(const std::string& text) {
  clean();
  for (const std::string& item : vydoc::split(text, "/")) {
    size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    addEntryByName(item.substr(0, eq), item.substr(eq + 1));
  }
}

std::string TVyX509Name::asDn() const {
  std::string out;
  for (int i = 0; i < entryCount(); ++i) {
    if (i) out += ",";
    out += std::string(shortNameOf(nid(i))) + "=" + getEntry(i);
  }
  return out;
}

bool TVyX509Name::write_fp(FILE* f) const {
  for (int i = 0; i < entryCount(); ++i) fprintf(f, "%s=%s\n", shortNameOf(nid(i)), getEntry(i).c_str());
  return true;
}

// One call takes one line of at most 180 characters and adds at most one entry. The result is true
// at end of file as well, so it cannot serve to end a reading loop.
bool TVyX509Name::read_fp(FILE* f) {
  char line[181];
  if (!fgets(line, sizeof line, f)) return true;
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  size_t eq = s.find('=');
  // A line without '=' carries no entry; nothing is added.
  if (eq != std::string::npos) addEntryByNid(OBJ_sn2nid(s.substr(0, eq).c_str()), s.substr(eq + 1));
  return true;
}

std::string& TVyX509Name::getX509NameSubItems(std::string& out, TCX509NameList* list) const {
  if (!list) return out;
  for (int i = 0; i < list->count(); ++i) {
    std::string v = getEntryByNid(list->at(i)->getNid());
    // A missing attribute still takes a line, so line numbers in the output match positions in the
    // list.
    out += (v.empty() ? std::string("-") : v) + "\n";
  }
  return out;
}

std::string& TVyX509Name::getX509NameSubItems(std::string& out, const char* listText) const {
  TCX509NameList list(listText ? listText : "");
  return getX509NameSubItems(out, &list);
}

std::string& TVyX509Name::getHtml(std::string& out, TCX509NameList* filter) const {
  out += vydoc::format("<table cellspacing=0 cellpadding=%d>", getHtmlCellPadding());
  int count = entryCount();
  if (count < 6) {
    for (int i = 0; i < count; ++i) {
      if (filter && !filter->entrybyNid(nid(i))) continue;
      out += "<tr><td><b>" + vydoc::htmlEscape(longNameOf(nid(i))) +
             " :</b></td><td><font color=\"#083B7A\">" + vydoc::htmlEscape(getEntry(i)) + "</font></td></tr>";
    }
  } else {
    // Six or more entries go into two columns, filled downwards. With 7 entries there are 4 rows:
    // the left column shows 0 to 3, the right one 4 to 6, and index 7 becomes a pair of empty
    // cells.
    get2colsHtml(out, (count + 1) / 2, count, filter);
  }
  out += "</table>";
  return out;
}

void TVyX509Name::get2colsHtml(std::string& out, int rows, int count, TCX509NameList* filter) const {
  for (int r = 0; r < rows; ++r) {
    out += "<tr>";
    addTableEntry(out, r, count, filter, "");
    addTableEntry(out, r + rows, count, filter, "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
    out += "</tr>";
  }
}

// The result only tells whether i lies within count; an entry left out by the filter also gives
// true.
bool TVyX509Name::addTableEntry(std::string& out, int i, int count, TCX509NameList* filter,
                                const char* indent) const {
  if (i >= count) {
    out += "<td></td><td></td>";
    return false;
  }
  if (filter && !filter->entrybyNid(nid(i))) return true;
  out += "<td>" + std::string(indent ? indent : "") + "<b>" + vydoc::htmlEscape(longNameOf(nid(i))) +
         " :</b></td><td><font color=\"#083B7A\">" + vydoc::htmlEscape(getEntry(i)) + "</font></td>";
  return true;
}
