/*
 * Keeps a certificate's extensions as a list of owned wrappers and edits them by NID. Typed edits
 * follow one path: d2iExt() decodes a separate copy, the copy is changed, addExt() encodes it in
 * place of the old extension, and the copy is freed. makeExtStack() and pushIntoStack() hand
 * duplicates to the crypto library, so list and stack are freed independently. The free functions
 * at the end work on library structures directly: they collect distribution point addresses,
 * number configuration entries and rebuild the directory attributes extension.
 */
#include "core/ext/x509v3_ext_list.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstring>
#include <string>

#include "core/asn1/asn1_bit_string.h"
#include "core/csp_contract/csp_contract.h"
#include "core/ext/ext_entry.h"
#include "core/ext/own_ext_methods.h"
#include "core/ext/token_info.h"
#include "core/oid/national_objects.h"
#include "core/velmar_engine/ossl_binding.h"
#include "rtl/log.h"

TX509v3ExtList::~TX509v3ExtList() { freeAll(); }

// The elements are copied, so the stack stays with the caller. A null stack just empties the list,
// as its element count is -1.
void TX509v3ExtList::setStack(const STACK_OF(X509_EXTENSION) * stack) {
  freeAll();
  for (int i = 0; i < sk_X509_EXTENSION_num(stack); ++i)
    insert(new x509v3ext(sk_X509_EXTENSION_value(stack, i), true));
}

bool TX509v3ExtList::setFrom(const TX509v3ExtList& other) {
  // Without this test, freeAll() would empty the source before it is copied.
  if (&other == this) return true;
  freeAll();
  for (const x509v3ext* e : other) insert(new x509v3ext(*e));
  return true;
}

// Returns the first match or -1. Extensions whose OID the crypto library doesn't know all have
// NID_undef, so a search for 0 finds the first of those.
int TX509v3ExtList::indexOfNid(int nid) const {
  for (int i = 0; i < getCount(); ++i)
    if (at(i)->nid() == nid) return i;
  return -1;
}

x509v3ext* TX509v3ExtList::byNid(int nid) const {
  const int i = indexOfNid(nid);
  return i < 0 ? nullptr : at(i);
}

// Ignores case, unlike OBJ_sn2nid(), which other methods here use to look up names.
x509v3ext* TX509v3ExtList::by_sn(const char* shortName) const {
  if (shortName == nullptr) return nullptr;
  for (x509v3ext* e : *this)
    if (e->sn() != nullptr && strcasecmp(e->sn(), shortName) == 0) return e;
  return nullptr;
}

// Null means that the extension is missing, has no method or does not decode. The result is the
// caller's own copy and must be freed with the function of its type.
void* TX509v3ExtList::d2iExt(int nid) const {
  const x509v3ext* e = byNid(nid);
  return e == nullptr ? nullptr : e->d2i();
}

bool TX509v3ExtList::delByNid(int nid) {
  const int i = indexOfNid(nid);
  if (i < 0) return false;
  atFree(i);
  return true;
}

// The old extension is removed before the new one is encoded, so after a failure the list has
// neither. The value remains the caller's.
x509v3ext* TX509v3ExtList::addExt(int nid, void* value, bool critical) {
  delByNid(nid);
  auto* e = new x509v3ext(nid, value, critical);
  if (e->get() == nullptr) {
    delete e;
    return nullptr;
  }
  insert(e);
  return e;
}

// Refused text still inserts a wrapper, but an empty one: the result is not null, and isValid()
// tells whether the text was accepted.
x509v3ext* TX509v3ExtList::addExt(int nid, const TCString& conf, v3_ext_ctx* ctx) {
  delByNid(nid);
  auto* e = new x509v3ext(nid, conf, ctx);
  insert(e);
  return e;
}

x509v3ext* TX509v3ExtList::addExt(TCX509ExtEntry* entry) {
  if (entry == nullptr) return nullptr;
  // The removal comes first, so an entry that produces no extension still deletes the one with its
  // NID.
  delByNid(entry->getNid());
  X509_EXTENSION* made = entry->createV3Ext();
  if (made == nullptr) return nullptr;
  // The new extension is handed over without copying; the wrapper frees it from now on.
  auto* e = new x509v3ext(made, false);
  insert(e);
  return e;
}

x509v3ext* TX509v3ExtList::mergeExt(TCXExtList* list, const char* name) {
  TCX509ExtEntry* entry = list == nullptr ? nullptr : list->findEntry(name);
  return entry == nullptr ? nullptr : addExt(entry);
}

// Returns the number of entries in the given list, including those that produced no extension.
int TX509v3ExtList::mergeExts(TCXExtList* list) {
  if (list == nullptr) return 0;
  for (int i = 0; i < list->count(); ++i) addExt(list->at(i));
  return list->count();
}

// An empty list gives null, but a list in which no extension qualifies gives an empty stack. The
// caller frees the stack together with its elements.
STACK_OF(X509_EXTENSION) * TX509v3ExtList::makeExtStack() const {
  if (getCount() == 0) return nullptr;
  STACK_OF(X509_EXTENSION)* stack = nullptr;
  pushIntoStack(&stack);
  return stack;
}

// Appends to the caller's stack, or creates one if it is null, and returns how many extensions
// were pushed.
int TX509v3ExtList::pushIntoStack(STACK_OF(X509_EXTENSION) * *stack) const {
  if (stack == nullptr) return 0;
  if (*stack == nullptr) *stack = sk_X509_EXTENSION_new_null();
  if (*stack == nullptr) return 0;
  // Zero means that no extension is left out; otherwise extensions with this NID are skipped here
  // and in getHtml().
  const int bad = getPlyBadExtNid();
  int n = 0;
  for (const x509v3ext* e : *this) {
    // An empty wrapper (a configuration text the crypto library refused)
    // would be invalid DER in a certificate.
    if (!e->isValid() || (bad != 0 && e->nid() == bad)) continue;
    if (sk_X509_EXTENSION_push(*stack, e->get(true)) > 0) ++n;
  }
  return n;
}

void TX509v3ExtList::getHtml(TCString& out, bool skipEmpty) const {
  const int bad = getPlyBadExtNid();
  for (const x509v3ext* e : *this) {
    if (bad != 0 && e->nid() == bad) continue;
    out += e->getHtml(skipEmpty);
  }
}

// The cast is unchecked, so nid must name an extension whose decoded form is an OCTET STRING, such
// as the subject key identifier.
TCASN1OctetString TX509v3ExtList::getID(int nid) const {
  TCASN1OctetString out;
  auto* value = static_cast<ASN1_OCTET_STRING*>(d2iExt(nid));
  if (value != nullptr) out.set(value, false);
  return out;
}

// Without a keyUsage extension the change starts from an empty bit string. The extension is
// written back as critical, and the result is 0 on every path.
int TX509v3ExtList::chageKU(unsigned setMask, unsigned clearMask) {
  auto* bits = static_cast<ASN1_BIT_STRING*>(d2iExt(NID_key_usage));
  if (bits == nullptr) bits = ASN1_BIT_STRING_new();
  if (bits == nullptr) return 0;
  changeBSbits32(bits, setMask, clearMask, 16);
  addExt(NID_key_usage, bits, true);
  ASN1_BIT_STRING_free(bits);
  return 0;
}

// A purpose that is already present is not added again.
bool addExtKUFlag(STACK_OF(ASN1_OBJECT) * stack, int nid) {
  if (stack == nullptr) return false;
  for (int i = 0; i < sk_ASN1_OBJECT_num(stack); ++i)
    if (OBJ_obj2nid(sk_ASN1_OBJECT_value(stack, i)) == nid) return true;
  ASN1_OBJECT* obj = OBJ_nid2obj(nid);
  // The stack's owner frees its elements, so it gets a duplicate instead of the library's table
  // entry.
  if (obj != nullptr) sk_ASN1_OBJECT_push(stack, OBJ_dup(obj));
  return true;
}

// Removes one occurrence and reports whether there was one, which lets delEKUObjects() repeat the
// call until duplicates are gone too.
bool delExtKUFlag(STACK_OF(ASN1_OBJECT) * stack, int nid) {
  for (int i = 0; i < sk_ASN1_OBJECT_num(stack); ++i) {
    if (OBJ_obj2nid(sk_ASN1_OBJECT_value(stack, i)) != nid) continue;
    ASN1_OBJECT_free(sk_ASN1_OBJECT_delete(stack, i));
    return true;
  }
  return false;
}

// Encodes eku as a non-critical extension and leaves the stack itself to the caller. Null can mean
// that the extension was deleted, not just that encoding failed.
x509v3ext* TX509v3ExtList::writeEKU(EXTENDED_KEY_USAGE* eku) {
  // An extendedKeyUsage without purposes is invalid DER: it goes instead.
  if (sk_ASN1_OBJECT_num(eku) == 0) {
    delByNid(NID_ext_key_usage);
    return nullptr;
  }
  return addExt(NID_ext_key_usage, eku, false);
}

void TX509v3ExtList::addEKUFlag(int nid) {
  auto* eku = static_cast<EXTENDED_KEY_USAGE*>(d2iExt(NID_ext_key_usage));
  if (eku == nullptr) eku = sk_ASN1_OBJECT_new_null();
  if (eku == nullptr) return;
  addExtKUFlag(eku, nid);
  writeEKU(eku);
  EXTENDED_KEY_USAGE_free(eku);
}

void TX509v3ExtList::addEKUTempFlag() { addEKUFlag(vyNid(VyObj::EkuStartCertificate)); }

bool TX509v3ExtList::haseEKUTempFlag() const {
  auto* eku = static_cast<EXTENDED_KEY_USAGE*>(d2iExt(NID_ext_key_usage));
  bool found = false;
  // A missing extension needs no test of its own: the count of a null stack is -1, and freeing
  // null is allowed.
  for (int i = 0; i < sk_ASN1_OBJECT_num(eku) && !found; ++i)
    found = vyIs(OBJ_obj2nid(sk_ASN1_OBJECT_value(eku, i)), VyObj::EkuStartCertificate);
  EXTENDED_KEY_USAGE_free(eku);
  return found;
}

// Takes a list of NIDs that ends with 0. With purposes A and B, removing A returns the rewritten
// extension holding B; removing both deletes the extension and returns null. Null is also the
// answer when nothing matched, and then the extension keeps its original encoding.
x509v3ext* TX509v3ExtList::delEKUObjects(const int* nids) {
  auto* eku = static_cast<EXTENDED_KEY_USAGE*>(d2iExt(NID_ext_key_usage));
  if (eku == nullptr || nids == nullptr) {
    EXTENDED_KEY_USAGE_free(eku);
    return nullptr;
  }
  bool removed = false;
  for (const int* n = nids; *n != 0; ++n)
    while (delExtKUFlag(eku, *n)) removed = true;
  x509v3ext* out = removed ? writeEKU(eku) : nullptr;
  EXTENDED_KEY_USAGE_free(eku);
  return out;
}

x509v3ext* TX509v3ExtList::delEKUTempFlag() {
  const int nids[] = {vyNid(VyObj::EkuStartCertificate), vyNid(VyObj::EkuMakeAgreementKeys), 0};
  // A first NID of 0 would end the list at once and hide the second, so the list then starts one
  // element later.
  return delEKUObjects(nids[0] != 0 ? nids : nids + 1);
}

x509v3ext* TX509v3ExtList::delEKUIsHiddenFlag() {
  const int nids[] = {vyNid(VyObj::EkuHidden), 0};
  return delEKUObjects(nids);
}

x509v3ext* TX509v3ExtList::delEKUIssueOrdinaryCert() {
  // This purpose is looked up by short name at run time; while the name is not in the object
  // table, nothing is changed.
  const int nid = OBJ_sn2nid("issueOrdinaryCert");
  if (nid == NID_undef) return nullptr;
  const int nids[] = {nid, 0};
  return delEKUObjects(nids);
}

// Takes short names separated by commas, with spaces around them allowed.
x509v3ext* TX509v3ExtList::delEKUObjectsBySns(const char* names) {
  if (names == nullptr) return nullptr;
  std::vector<int> nids;
  std::string all(names);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    TCString name(all.substr(start, end - start));
    name.trim();
    start = end + 1;
    const int nid = name.empty() ? NID_undef : OBJ_sn2nid(name.c_str());
    // Unknown names are left out because their 0 would end the list early: "serverAuth, foo,
    // clientAuth" gives the NIDs of the first and third name, then the closing 0.
    if (nid != NID_undef) nids.push_back(nid);
  }
  nids.push_back(0);
  return delEKUObjects(nids.data());
}

void TX509v3ExtList::debugEKUFlags(const char* prefix) const {
  auto* eku = static_cast<EXTENDED_KEY_USAGE*>(d2iExt(NID_ext_key_usage));
  TCString line(prefix != nullptr ? prefix : "");
  for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i)
    line.cat_printf("%s, ", OBJ_nid2sn(OBJ_obj2nid(sk_ASN1_OBJECT_value(eku, i))));
  EXTENDED_KEY_USAGE_free(eku);
  // The line is passed as an argument, so a percent sign in the prefix or a name is not read as a
  // format.
  csLogFmtText(1, "%s", line.c_str());
}

// Goes from the stored token type to the medium's descriptor, then to the purpose named there, and
// adds that purpose. If a link in this chain is missing, the answer is false and the list is
// unchanged.
bool TX509v3ExtList::addEKUTokenObject() {
  auto* info = static_cast<TOKEN_INFO*>(d2iExt(vyNid(VyObj::ExtTokenInfo)));
  if (info == nullptr) return false;
  TCMediaDescriptor* media = VyX_GetTMediaDescriptor(static_cast<int>(info->tokenType), false);
  TOKEN_INFO_free(info);
  if (media == nullptr || media->ekuSN.isEmpty()) return false;
  const int nid = OBJ_sn2nid(media->ekuSN.c_str());
  if (nid == NID_undef) return false;
  addEKUFlag(nid);
  return true;
}

unsigned TX509v3ExtList::getQCStatementFlags() const {
  auto* st = static_cast<QCStatements*>(d2iExt(NID_qcStatements));
  // The flags add up: both statements together give 0x4000040, and a missing extension gives 0.
  unsigned flags = 0;
  for (int i = 0; i < sk_QCStatement_num(st); ++i) {
    const int nid = OBJ_obj2nid(sk_QCStatement_value(st, i)->QCSObject);
    if (vyIs(nid, VyObj::QcsCompliance)) flags |= 0x40;
    if (vyIs(nid, VyObj::QcsSscd)) flags |= 0x4000000;
  }
  QCStatements_free(st);
  return flags;
}

// Adds statements from a list such as "a=5, b" to those already present. This passes "a" with "5"
// and "b" with a null value, while "c=" would pass an empty string. Names are trimmed, values are
// not.
x509v3ext* TX509v3ExtList::addQCStatements(const char* text) {
  if (text == nullptr) return nullptr;
  auto* st = static_cast<QCStatements*>(d2iExt(NID_qcStatements));
  if (st == nullptr) st = QCStatements_new();
  if (st == nullptr) return nullptr;
  std::string all(text);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(start, end - start);
    start = end + 1;
    const size_t eq = item.find('=');
    TCString name(item.substr(0, eq));
    name.trim();
    if (name.empty()) continue;
    const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    addQCStatement(st, name.c_str(), eq == std::string::npos ? nullptr : value.c_str(), false);
  }
  // Without a single statement nothing is encoded, as an empty sequence would say nothing, and the
  // list stays as it was.
  x509v3ext* out = sk_QCStatement_num(st) > 0 ? addExt(NID_qcStatements, st, false) : nullptr;
  QCStatements_free(st);
  ERR_clear_error();
  return out;
}

x509v3ext* TX509v3ExtList::delQCStatement(const char* shortName) {
  const int nid = shortName == nullptr ? NID_undef : OBJ_sn2nid(shortName);
  auto* st = nid == NID_undef ? nullptr : static_cast<QCStatements*>(d2iExt(NID_qcStatements));
  // An unknown name stops here. Otherwise NID_undef would match all statements whose OID the
  // library doesn't know.
  if (st == nullptr) return nullptr;
  // Runs from the end, since a deletion shifts the elements behind it to lower indexes.
  for (int i = sk_QCStatement_num(st) - 1; i >= 0; --i)
    if (OBJ_obj2nid(sk_QCStatement_value(st, i)->QCSObject) == nid) QCStatement_free(sk_QCStatement_delete(st, i));
  x509v3ext* out = nullptr;
  if (sk_QCStatement_num(st) > 0)
    out = addExt(NID_qcStatements, st, false);
  else
    delByNid(NID_qcStatements);
  QCStatements_free(st);
  return out;
}

// The mark is an INTEGER of 1; switching it off removes the extension instead of storing 0.
void TX509v3ExtList::set_private_certMarc(bool on) {
  const int nid = vyNid(VyObj::ExtPrivateCertMark);
  if (!on) {
    delByNid(nid);
    return;
  }
  ASN1_INTEGER* one = ASN1_INTEGER_new();
  ASN1_INTEGER_set(one, 1);
  addExt(nid, one, false);
  ASN1_INTEGER_free(one);
}

bool TX509v3ExtList::is_private_cert() const {
  auto* v = static_cast<ASN1_INTEGER*>(d2iExt(vyNid(VyObj::ExtPrivateCertMark)));
  // A stored 0 counts the same as a missing or undecodable mark.
  const bool on = v != nullptr && ASN1_INTEGER_get(v) != 0;
  ASN1_INTEGER_free(v);
  return on;
}

// The caller frees the result with X509_ALGOR_free().
X509_ALGOR* TX509v3ExtList::getKAExtPars() const {
  return static_cast<X509_ALGOR*>(d2iExt(vyNid(VyObj::ExtKeyAgreementParams)));
}

void TX509v3ExtList::setKAExtPars(const X509_ALGOR* params) {
  // The cast only satisfies the encoder's signature: encoding reads the parameters, and they stay
  // with the caller.
  if (params != nullptr) addExt(vyNid(VyObj::ExtKeyAgreementParams), const_cast<X509_ALGOR*>(params), false);
}

int TX509v3ExtList::doEnumExts(const TCString& oid, TEnumExtsCallback callback, void* userData) const {
  if (callback == nullptr) return 0;
  for (const x509v3ext* e : *this) {
    // Compares dotted numbers, so extensions whose OID has no NID are found as well.
    if (e->oid() != oid) continue;
    // The data passed to the callback lives in this local object, so the callback must copy what
    // it wants to keep.
    const TCString bytes = e->valueBytes();
    const int r = callback(oid.c_str(), e->sn(), e->ln(), bytes.c_str(), static_cast<unsigned>(bytes.length()),
                           userData);
    if (r != 0) return r;
  }
  return 0;
}

// Accepts OIDs separated by semicolons or line ends. A negative callback result stops the search
// and is returned. A positive one ends the search for that OID and counts once, so results of 0, 2
// and 1 for three OIDs give 2.
int TX509v3ExtList::enumExts(const char* oids, TEnumExtsCallback callback, void* userData) const {
  if (oids == nullptr) return 0;
  std::string all(oids);
  for (char& c : all)
    if (c == '\n' || c == '\r') c = ';';
  int positive = 0;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    TCString item(all.substr(start, end - start));
    start = end + 1;
    item.trim();
    if (item.empty()) continue;
    const int r = doEnumExts(item, callback, userData);
    if (r < 0) return r;
    if (r > 0) ++positive;
  }
  return positive;
}

namespace {

// ldap://host/CN=...,O=...?attribute keeps ldap://host/ and the query.
std::string stripLdapDn(const std::string& uri) {
  const size_t hostStart = uri.find("://");
  if (hostStart == std::string::npos) return uri;
  // Starts behind "://" to find the slash after the host. An address without one is returned
  // unchanged; one without a query ends at that slash.
  const size_t slash = uri.find('/', hostStart + 3);
  if (slash == std::string::npos) return uri;
  const size_t query = uri.find('?', slash);
  return uri.substr(0, slash + 1) + (query == std::string::npos ? std::string() : uri.substr(query));
}

bool startsWithIC(const std::string& s, const char* prefix) { return strncasecmp(s.c_str(), prefix, strlen(prefix)) == 0; }

}  // namespace

// Adds to out without clearing it and returns its total count, earlier entries included. A nid of
// 0 lets the flags choose between the freshest-CRL and the ordinary extension.
int getCDPList(const STACK_OF(X509_EXTENSION) * exts, TCStringList& out, unsigned flags, int nid) {
  if (nid == 0) nid = (flags & kCdpFreshest) ? NID_freshest_crl : NID_crl_distribution_points;
  auto* points = static_cast<CRL_DIST_POINTS*>(X509V3_get_d2i(exts, nid, nullptr, nullptr));
  if (points == nullptr) {
    ERR_clear_error();
    return out.count();
  }
  // Runs backwards, so points A, B, C are added as C, B, A.
  for (int i = sk_DIST_POINT_num(points) - 1; i >= 0; --i) {
    const DIST_POINT* dp = sk_DIST_POINT_value(points, i);
    // Type 0 is the full-name form; points with a relative name are passed over. Of the full names
    // just the first is used, and only if it is a URI.
    if (dp->distpoint == nullptr || dp->distpoint->type != 0) continue;
    const GENERAL_NAME* first = sk_GENERAL_NAME_value(dp->distpoint->name.fullname, 0);
    if (first == nullptr || first->type != GEN_URI) continue;
    const std::string uri(reinterpret_cast<const char*>(ASN1_STRING_get0_data(first->d.uniformResourceIdentifier)),
                          static_cast<size_t>(ASN1_STRING_length(first->d.uniformResourceIdentifier)));
    if (startsWithIC(uri, "ldap:")) {
      // The specific flag has priority: the name part is stripped only when kCdpLdap is set too,
      // and kCdpAny alone adds the address unchanged.
      if (flags & kCdpLdap)
        out.add(((flags & kCdpStripLdapDn) ? stripLdapDn(uri) : uri).c_str());
      else if (flags & kCdpAny)
        out.add(uri.c_str());
    } else if (startsWithIC(uri, "http:")) {
      // The comparison includes the colon, so "https:" does not match here and is added under
      // kCdpAny in the last branch.
      if (flags & (kCdpHttp | kCdpAny)) out.add(uri.c_str());
    } else if (startsWithIC(uri, "ftp:")) {
      if (flags & (kCdpFtp | kCdpAny)) out.add(uri.c_str());
    } else if (flags & kCdpAny) {
      out.add(uri.c_str());
    }
  }
  CRL_DIST_POINTS_free(points);
  return out.count();
}

// The format must take an int and then a string. With "URI.%d=%s;", a counter of 1 and the list
// "x;;y", the output is "URI.1=x;URI.2=y;" and the counter ends at 3. The counter belongs to the
// caller, so numbering can continue over several calls.
void addExtensionsPoint(TCString& out, int& counter, const char* format, const char* list) {
  if (format == nullptr || list == nullptr) return;
  std::string all(list);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    out.cat_printf(format, counter++, item.c_str());
  }
}

namespace {

// The text of the attribute named `name` (short name, long name or dotted
// OID); empty when there is none.
std::string attributeValueByName(const SUBJECT_DIRECTORY_ATTRIBUTES* attrs, const std::string& name) {
  const int nid = name.empty() ? NID_undef : OBJ_txt2nid(name.c_str());
  std::string text;
  for (int i = 0; nid != NID_undef && i < sk_X509_ATTRIBUTE_num(attrs); ++i) {
    const X509_ATTRIBUTE* attr = sk_X509_ATTRIBUTE_value(attrs, i);
    // An attribute whose text cannot be read does not end the search; a later one of the same type
    // may still supply it.
    if (OBJ_obj2nid(X509_ATTRIBUTE_get0_object(const_cast<X509_ATTRIBUTE*>(attr))) == nid &&
        directoryAttributeText(attr, text))
      break;
  }
  return text;
}

}  // namespace

// Rebuilds the extension with just the attributes named in the list's entry, in that entry's
// order. Ownership of ext passes in and the result passes out: it is either ext itself, unchanged,
// or a new extension after ext was freed. The caller must go on with the returned pointer alone.
X509_EXTENSION* repackSDAExt(X509_EXTENSION* ext, TCXExtList& list) {
  if (ext == nullptr) return nullptr;
  TCX509ExtEntry* entry = nullptr;
  for (int i = 0; i < list.count() && entry == nullptr; ++i)
    if (list.at(i) != nullptr && list.at(i)->getNid() == NID_subject_directory_attributes) entry = list.at(i);
  if (entry == nullptr || entry->paramCount() == 0) return ext;
  // Values go from the decoded attributes to the sub-entries and back into
  // attributes as they are: no text form is parsed on the way, so every
  // character of a value stays.
  auto* attrs = static_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(X509V3_EXT_d2i(ext));
  if (attrs == nullptr) {
    ERR_clear_error();
    return ext;
  }
  bool any = false;
  for (int i = 0; i < entry->paramCount(); ++i) {
    TCX509Entry* param = entry->at(i);
    if (param == nullptr) continue;
    // Overwrites the parameter's earlier value, with an empty text if the extension lacks the
    // attribute. The caller's list is therefore changed even when ext is returned as it was.
    param->setValue(attributeValueByName(attrs, param->name()));
    any = any || !param->getValue().empty();
  }
  SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
  // With none of the named attributes present, repacking would leave an empty set, so the original
  // is kept.
  if (!any) return ext;

  SUBJECT_DIRECTORY_ATTRIBUTES* repacked = sk_X509_ATTRIBUTE_new_null();
  bool failed = repacked == nullptr;
  for (int i = 0; !failed && i < entry->paramCount(); ++i) {
    TCX509Entry* param = entry->at(i);
    if (param == nullptr || param->getValue().empty()) continue;
    X509_ATTRIBUTE* attr = makeDirectoryAttribute(param->name().c_str(), param->getValue().c_str(), failed);
    if (attr != nullptr && sk_X509_ATTRIBUTE_push(repacked, attr) <= 0) {
      // A failed push does not take the attribute over, so it is freed here; the failure then ends
      // the loop and keeps the original extension.
      X509_ATTRIBUTE_free(attr);
      failed = true;
    }
  }
  // The new extension takes over the critical flag of the old one.
  X509_EXTENSION* made = failed ? nullptr
                                : X509V3_EXT_i2d(NID_subject_directory_attributes,
                                                 X509_EXTENSION_get_critical(ext) > 0 ? 1 : 0, repacked);
  sk_X509_ATTRIBUTE_pop_free(repacked, X509_ATTRIBUTE_free);
  if (made == nullptr) {
    ERR_clear_error();
    return ext;
  }
  // The original is freed only now, because the failure paths above still return it.
  X509_EXTENSION_free(ext);
  return made;
}
