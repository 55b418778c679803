/*
 * Turns profile descriptions of certificate extensions into X509_EXTENSION objects and reads
 * existing extensions back into entries or display text. A description is parsed into a name and
 * parameters; createV3Ext then picks one of three ways: typed general names for the subject
 * alternative name, the library's value text for extensions it has a method for, or a hand-made
 * DER value for simple types. Reading goes the other way: the library's print, or else the view of
 * a registered format, is matched to the parameters. The list of registered formats is
 * process-wide state reached through a replaceable pointer, as is the profile-files folder.
 */
#include "core/ext/ext_entry.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "core/common/result_codes.h"
#include "core/names/x509_name.h"
#include "core/xml/doc_file.h"
#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"

namespace {

// Empty until setProfileFilesFolder is called; while it is empty, readProfileFile refuses every
// name.
std::string& filesFolder() {
  static std::string folder;
  return folder;
}

// A text that goes into an extension value text must not be able to change
// how that text is read: no line breaks or control characters, no section
// references ('@'), variables ('$') or escapes ('\'); inside a parameter no
// separating comma either.
bool confSafe(const std::string& s, bool commaAllowed) {
  // The bytes are taken as unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they
  // would fall under the test for control characters.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F || c == '@' || c == '$' || c == '\\') return false;
    if (c == ',' && !commaAllowed) return false;
  }
  return true;
}

// A list value may not begin with (or hold) the word that marks criticality.
bool listSafe(const std::string& s) {
  // Commas are allowed here because they separate the list's own items. The mark may come only
  // from critical_, through the prefix that paramString writes, so an item such as " Critical" is
  // refused too, whatever its case or surrounding blanks.
  if (!confSafe(s, true)) return false;
  for (const std::string& item : vydoc::split(s, ","))
    if (vydoc::equalsIC(vydoc::trim(item), "critical")) return false;
  return true;
}

// Accepts 0x20 to 0x7E only, which is narrower than IA5 itself: control characters are refused,
// and so is an empty text.
bool isIa5(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

// The caller owns the result. Null means unsuitable text or a failed allocation.
ASN1_IA5STRING* ia5(const std::string& s) {
  if (!isIa5(s)) return nullptr;
  ASN1_IA5STRING* v = ASN1_IA5STRING_new();
  if (v && !ASN1_STRING_set(v, s.data(), static_cast<int>(s.size()))) {
    ASN1_IA5STRING_free(v);
    return nullptr;
  }
  return v;
}

// One general name from its kind and text, through the typed API.
GENERAL_NAME* makeGeneralName(const std::string& kind, const std::string& text) {
  // The caller owns the returned name. The set0 calls below hand their value over to it, so one
  // GENERAL_NAME_free at the end releases both; ok stays false on an unknown kind or a bad text
  // and the result is then null.
  GENERAL_NAME* g = GENERAL_NAME_new();
  if (!g) return nullptr;
  bool ok = false;
  if (vydoc::equalsIC(kind, "email") || vydoc::equalsIC(kind, "DNS") || vydoc::equalsIC(kind, "URI")) {
    ASN1_IA5STRING* v = ia5(text);
    int type = vydoc::equalsIC(kind, "email") ? GEN_EMAIL : vydoc::equalsIC(kind, "DNS") ? GEN_DNS : GEN_URI;
    if (v) {
      GENERAL_NAME_set0_value(g, type, v);
      ok = true;
    }
  } else if (vydoc::equalsIC(kind, "IP")) {
    ASN1_OCTET_STRING* ip = a2i_IPADDRESS(text.c_str());
    if (ip) {
      GENERAL_NAME_set0_value(g, GEN_IPADD, ip);
      ok = true;
    }
  } else if (vydoc::equalsIC(kind, "RID")) {
    // The 1 admits only the dotted form, so a short or long name of an object is not accepted as a
    // RID.
    ASN1_OBJECT* obj = OBJ_txt2obj(text.c_str(), 1);
    if (obj) {
      GENERAL_NAME_set0_value(g, GEN_RID, obj);
      ok = true;
    }
  } else if (vydoc::equalsIC(kind, "otherName")) {
    // "<oid>;UTF8:<text>" (also UTF8String, IA5, IA5STRING).
    size_t semi = text.find(';');
    // The colon is searched after the semicolon, and the first one ends the kind. "1.2.3;UTF8:a:b"
    // has semi 5 and colon 10, which gives the kind "UTF8" and the value "a:b".
    size_t colon = semi == std::string::npos ? std::string::npos : text.find(':', semi);
    if (colon != std::string::npos) {
      ASN1_OBJECT* oid = OBJ_txt2obj(text.substr(0, semi).c_str(), 1);
      std::string kindOfValue = text.substr(semi + 1, colon - semi - 1);
      std::string value = text.substr(colon + 1);
      ASN1_TYPE* any = ASN1_TYPE_new();
      ASN1_STRING* s = nullptr;
      int type = 0;
      if ((vydoc::equalsIC(kindOfValue, "UTF8") || vydoc::equalsIC(kindOfValue, "UTF8String")) &&
          vydoc::isValidUtf8(value)) {
        s = ASN1_UTF8STRING_new();
        type = V_ASN1_UTF8STRING;
      } else if ((vydoc::equalsIC(kindOfValue, "IA5") || vydoc::equalsIC(kindOfValue, "IA5STRING")) &&
                 isIa5(value)) {
        s = ASN1_IA5STRING_new();
        type = V_ASN1_IA5STRING;
      }
      // Ownership moves in two steps: the string into the ASN1_TYPE, then that and the OID into
      // the general name. A pointer is nulled once it is handed over, so the three frees below
      // release just what is still held here, and a free of null does nothing.
      if (oid && any && s && ASN1_STRING_set(s, value.data(), static_cast<int>(value.size()))) {
        ASN1_TYPE_set(any, type, s);
        s = nullptr;
        if (GENERAL_NAME_set0_othername(g, oid, any)) {
          oid = nullptr;
          any = nullptr;
          ok = true;
        }
      }
      ASN1_STRING_free(s);
      ASN1_TYPE_free(any);
      ASN1_OBJECT_free(oid);
    }
  }
  if (!ok) {
    GENERAL_NAME_free(g);
    return nullptr;
  }
  return g;
}

// Only the beginning of the name is compared, so numbered names count as well: "DNS.2" is a DNS
// name. A parameter that matches no kind is treated as an attribute of the directory name.
bool isGeneralNameKind(const std::string& name) {
  for (const char* k : {"email", "uri", "dns", "rid", "ip", "otherName"})
    if (vydoc::startsWithIC(name, k)) return true;
  return false;
}

// Cuts a numbered name to its bare kind, "DNS.2" to "dns". The spelling is that of the table,
// which makeGeneralName accepts because it compares without regard to case.
std::string kindOf(const std::string& name) {
  for (const char* k : {"email", "uri", "dns", "rid", "ip", "otherName"})
    if (vydoc::startsWithIC(name, k)) return k;
  return {};
}

// Both branches return an object the caller frees; that is why the library's table object is
// duplicated first. An entry without a NID must carry a dotted OID as its name, otherwise the
// result is null.
ASN1_OBJECT* objectOf(const TCX509Entry& e) {
  if (e.getNid() != NID_undef) return OBJ_dup(OBJ_nid2obj(e.getNid()));
  return OBJ_txt2obj(e.name().c_str(), 1);
}

// The DER becomes the content of the extension's value field. The library copies the object and
// the octet string into the extension, so both are freed here whether or not it was made.
X509_EXTENSION* extensionFromDer(const TCX509Entry& e, const std::string& der) {
  ASN1_OBJECT* obj = objectOf(e);
  ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
  X509_EXTENSION* ext = nullptr;
  if (obj && os && ASN1_OCTET_STRING_set(os, reinterpret_cast<const unsigned char*>(der.data()),
                                         static_cast<int>(der.size())))
    ext = X509_EXTENSION_create_by_OBJ(nullptr, obj, e.isCritical() ? 1 : 0, os);
  ASN1_OCTET_STRING_free(os);
  ASN1_OBJECT_free(obj);
  return ext;
}

// Runs the i2d function twice, first for the length and then to write. The second call moves p
// past the written bytes, so p is a separate pointer. A null value or a failed encoding gives an
// empty string, which createSimpleExt takes as failure.
template <typename T, typename F>
std::string derOf(T* v, F i2d) {
  std::string out;
  if (!v) return out;
  int n = i2d(v, nullptr);
  if (n > 0) {
    out.resize(static_cast<size_t>(n));
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    i2d(v, &p);
  }
  return out;
}

// "binFile" names a file below the profile-files folder, never elsewhere.
std::optional<std::string> readProfileFile(const std::string& name) {
  const std::string& folder = filesFolder();
  if (folder.empty() || name.empty() || name[0] == '/') return std::nullopt;
  // A ".." part is refused under either slash, before the file system is asked.
  for (const std::string& part : vydoc::split(name, "/\\"))
    if (part == "..") return std::nullopt;
  // Both paths are resolved, so symbolic links are followed before the comparison below. realpath
  // also fails for a file that does not exist, which ends in nullopt. It allocates its result,
  // hence the copies and the frees.
  char* base = realpath(folder.c_str(), nullptr);
  if (!base) return std::nullopt;
  std::string baseDir(base);
  free(base);
  char* real = realpath(vydoc::joinPath(baseDir, name).c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string path(real);
  free(real);
  // The slash belongs to the compared prefix: with the base "/srv/files", the path "/srv/files2/a"
  // does not pass, though it begins with the same letters.
  if (path.compare(0, baseDir.size() + 1, baseDir + "/") != 0) return std::nullopt;
  return vydoc::readWholeFile(path);
}

std::string prettyTime(const ASN1_TIME* t, bool withTime) {
  struct tm tmv {};
  // struct tm counts months from 0 and years from 1900, so day 5, month 2, year 124 is printed as
  // "05.03.2024". A null or unreadable time gives an empty text.
  if (!t || !ASN1_TIME_to_tm(t, &tmv)) return {};
  if (!withTime) return vydoc::format("%02d.%02d.%04d", tmv.tm_mday, tmv.tm_mon + 1, tmv.tm_year + 1900);
  return vydoc::format("%02d.%02d.%04d %02d:%02d:%02d", tmv.tm_mday, tmv.tm_mon + 1, tmv.tm_year + 1900,
                       tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
}

std::string hexView(const unsigned char* d, int len) {
  std::string out;
  for (int i = 0; i < len; ++i) {
    // Separators go before a byte, so none is left at the end. Bytes 0 to 15 make the first line,
    // and the line break before byte 16 replaces its colon.
    if (i) out += (i % 16 == 0) ? "\n" : ":";
    out += vydoc::format("%02X", d[i]);
  }
  return out;
}

constexpr size_t kMaxShownTextBytes = 8192;

// Reads back the encodings createSimpleExt writes: the value field holds a further DER element of
// the given type. When that element does not decode as the type, the result is false. The d2i
// calls advance p, which is a local copy, so the extension itself stays unchanged.
bool textViewByType(int type, X509_EXTENSION* ext, std::string& text) {
  const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(ext);
  if (!data) return false;
  const unsigned char* p = ASN1_STRING_get0_data(data);
  long len = ASN1_STRING_length(data);
  switch (type) {
    case xvtStr: {
      ASN1_OCTET_STRING* os = d2i_ASN1_OCTET_STRING(nullptr, &p, len);
      if (!os) return false;
      std::string raw(reinterpret_cast<const char*>(ASN1_STRING_get0_data(os)),
                      static_cast<size_t>(ASN1_STRING_length(os)));
      ASN1_OCTET_STRING_free(os);
      // At most kMaxShownTextBytes are shown. UTF-8 is cut on a character
      // boundary: cut inside one it would no longer be UTF-8 and be shown
      // as Windows-1251.
      if (vydoc::isValidUtf8(raw)) {
        raw.resize(vydoc::utf8PrefixLength(raw, kMaxShownTextBytes));
        text = raw;
      } else {
        raw.resize(std::min(raw.size(), kMaxShownTextBytes));
        text = vydoc::cp1251ToUtf8(raw);
      }
      return true;
    }
    case xvtInt: {
      ASN1_INTEGER* i = d2i_ASN1_INTEGER(nullptr, &p, len);
      int64_t v = 0;
      // A number outside the int64 range gives no text view.
      bool ok = i && ASN1_INTEGER_get_int64(&v, i) == 1;
      ASN1_INTEGER_free(i);
      if (ok) text = std::to_string(v);
      return ok;
    }
    case xvtDate: case xvtDateTime: case xvtTime: {
      ASN1_UTCTIME* t = d2i_ASN1_UTCTIME(nullptr, &p, len);
      if (!t) return false;
      // Only xvtDate leaves the time of day out; xvtTime shows the date along with the time.
      text = prettyTime(t, type != xvtDate);
      ASN1_UTCTIME_free(t);
      return !text.empty();
    }
    case xvtBin: {
      ASN1_OCTET_STRING* os = d2i_ASN1_OCTET_STRING(nullptr, &p, len);
      if (!os) return false;
      text = hexView(ASN1_STRING_get0_data(os), ASN1_STRING_length(os));
      ASN1_OCTET_STRING_free(os);
      return true;
    }
    // Types without a case, xvtSet and xvtBinFile among them, have no text view here.
    default:
      return false;
  }
}

}  // namespace

void setProfileFilesFolder(const std::string& folder) { filesFolder() = folder; }
const std::string& profileFilesFolder() { return filesFolder(); }

// ---- parameter ------------------------------------------------------------------------

TCX509ExtPrameter::TCX509ExtPrameter(const char* description) : TCX509Entry(description) {
  // A parameter without a caption in its description shows its name.
  if (caption_.empty()) caption_ = str();
}

// ---- extension entry ---------------------------------------------------------------------

TCX509ExtEntry::TCX509ExtEntry() { getSubEntries(); }

TCX509ExtEntry::TCX509ExtEntry(const char* description) : TCX509Entry(description) { getSubEntries(); }

TCX509ExtEntry::TCX509ExtEntry(const TCX509ExtEntry& src) : TCX509Entry() {
  // The const_cast is needed because copyTo is not a const method.
  const_cast<TCX509ExtEntry&>(src).copyTo(this);
  // The copy holds parameter copies of each parameter.
  getSubEntries()->freeAll();
  copySubEntries(src);
}

// A structured extension reports xvtNone, because its value lies in the parameters and not in one
// typed text. A set keeps its type although it has parameters.
int TCX509ExtEntry::getValueType() const { return isSimple() || type_ == xvtSet ? type_ : xvtNone; }

TCXEditsList* TCX509ExtEntry::newSubEntries() const { return new TCX509EntryList(); }

// Empties the text and the parameters; type, caption, initial value and critical mark stay as they
// were.
void TCX509ExtEntry::clear() {
  str().clear();
  if (subEntries()) subEntries()->freeAll();
}

bool TCX509ExtEntry::fromXML(TCXMLNode* node) {
  if (!TCX509Entry::fromXML(node)) return false;
  // When the base class has read no parameters, the same node is read again as the parameter list
  // itself.
  if (paramCount() == 0) return getSubEntries()->fromXML(node);
  return true;
}

TCX509Entry* TCX509ExtEntry::at(int i) const {
  return subEntries() ? dynamic_cast<TCX509Entry*>(subEntries()->at(i)) : nullptr;
}

// Tries the list's own search by name first, then compares the long names without regard to case,
// so a parameter is also found by the crypto library's long name.
TCX509Entry* TCX509ExtEntry::byName(const char* name) const {
  if (!subEntries() || !name) return nullptr;
  if (auto* e = dynamic_cast<TCX509Entry*>(subEntries()->find(name, false))) return e;
  for (int i = 0; i < paramCount(); ++i)
    if (vydoc::equalsIC(at(i)->longName(), name)) return at(i);
  return nullptr;
}

// Appends without clearing, so the caller empties the list first if it wants an exact copy.
// Answers the number of parameters now held, not the number added.
int TCX509ExtEntry::copySubEntries(const TCX509ExtEntry& other) {
  for (int i = 0; i < other.paramCount(); ++i) {
    auto* p = new TCX509ExtPrameter();
    other.at(i)->copyTo(p);
    getSubEntries()->append(p);
  }
  return paramCount();
}

// Reads "name:param,param". "!keyUsage:digitalSignature, keyCertSign" gives the name part
// "!keyUsage", a set critical mark and two parameters. Without a colon the answer is false, but
// the critical mark may already have been set, so the entry should then be dropped, as addEntry
// does.
bool TCX509ExtEntry::parse(const char* description) {
  std::string s = description ? description : "";
  if (!s.empty() && s[0] == '!') critical_ = true;
  size_t colon = s.find(':');
  // Only the first colon separates; later ones stay inside the parameter descriptions.
  if (colon == std::string::npos) return false;
  std::string namePart = s.substr(0, colon);
  if (namePart.size() > 1023) namePart.resize(1023);
  setName(namePart.c_str());
  for (std::string item : vydoc::split(s.substr(colon + 1), ",")) {
    item = vydoc::trim(item);
    if (!item.empty()) getSubEntries()->append(new TCX509ExtPrameter(item.c_str()));
  }
  return true;
}

// Makes the value text in the library's configuration syntax. Parameters CA = TRUE and pathlen = 0
// of a critical entry give "critical,CA:TRUE, pathlen:0". Parameters without a name or a value are
// left out.
std::string TCX509ExtEntry::paramString() {
  std::string out = critical_ ? "critical," : "";
  if (isSimple() || type_ == xvtSet) return out + getValue();
  bool any = false;
  for (int i = 0; i < paramCount(); ++i) {
    TCX509Entry* p = at(i);
    std::string v = p->getValue();
    if (p->name().empty() || v.empty()) continue;
    out += p->name() + ":" + v + ", ";
    any = true;
  }
  // Cuts the last ", ". Without the flag, an entry with no filled parameter would lose the end of
  // its "critical," prefix.
  if (any) out.resize(out.size() - 2);
  return out;
}

// True when the library itself can build and print this extension; createV3Ext uses it to choose
// the way.
bool TCX509ExtEntry::haseMethod() const { return getNid() != NID_undef && X509V3_EXT_get_nid(getNid()) != nullptr; }

// The caller owns the result; null means that nothing was made. Exceptions, such as a failed
// allocation in a string, also end as null and do not reach the caller.
X509_EXTENSION* TCX509ExtEntry::createV3Ext() {
  try {
    // Without a library method only a simple typed value can be encoded here; a structured or set
    // entry then gives null.
    if (!haseMethod()) return isSimple() ? createSimpleExt() : nullptr;
    if (getNid() == NID_subject_alt_name) return createSubjectAltNameV3Ext();
    // Every value that enters the value text is checked before the text is made.
    bool safe = true;
    if (isSimple() || type_ == xvtSet) {
      // paramString passes this value on as one whole, so it is checked as a list, in which commas
      // are legitimate.
      safe = listSafe(getValue());
    } else {
      // In the "name:value, name:value" text a comma would begin a further parameter, and a colon
      // in a name would move the border between name and value. A colon in a value is allowed.
      for (int i = 0; i < paramCount(); ++i)
        safe = safe && confSafe(at(i)->name(), false) && confSafe(at(i)->getValue(), false) &&
               at(i)->name().find(':') == std::string::npos;
    }
    if (!safe) {
      vydoc::logTrFmt(vyrc::kOperationFailed, "Недопустимые символы в значении расширения \"%s\"",
                    str().c_str());
      return nullptr;
    }
    std::string v = paramString();
    if (v.empty()) return nullptr;
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, nullptr, nullptr, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, getNid(), v.c_str());
    if (ext && OBJ_obj2nid(X509_EXTENSION_get_object(ext)) == NID_undef) {
      X509_EXTENSION_free(ext);
      return nullptr;
    }
    return ext;
  } catch (...) {
    return nullptr;
  }
}

// Writes the names as configuration text. DNS with "a.ua;b.ua" gives the lines "DNS.1=a.ua" and
// "DNS.2=b.ua", while a single value keeps the plain name. Parameters that are no general name
// kind are gathered as attributes of one directory name.
std::string TCX509ExtEntry::subjectAltNameSection() {
  std::string out, dir;
  for (int i = 0; i < paramCount(); ++i) {
    TCX509Entry* p = at(i);
    std::string v = p->Value();
    if (p->name().empty() || v.empty()) continue;
    if (!p->extInitString().empty()) {
      std::string line = p->extInitString();
      vydoc::replaceAll(line, "$val", v);
      out += line + "\n";
    } else if (isGeneralNameKind(p->name())) {
      std::vector<std::string> items = vydoc::split(v, ",;");
      if (items.size() < 2) {
        out += p->name() + "=" + v + "\n";
      } else {
        for (size_t k = 0; k < items.size(); ++k)
          out += vydoc::format("%s.%d=%s\n", p->name().c_str(), static_cast<int>(k + 1), items[k].c_str());
      }
    } else {
      dir += p->name() + "=" + v + "\n";
    }
  }
  // The [dsc] section must come last, since lines after its heading would be read as part of it.
  if (!dir.empty()) out += "dirName=dsc\n[dsc]\n" + dir;
  return out;
}

// Builds the general names as typed objects, without passing through configuration text. The first
// bad value stops the loop and no extension is made, so a partial set of names is not issued. With
// no filled parameter the result is null too, but nothing is logged.
X509_EXTENSION* TCX509ExtEntry::createSubjectAltNameV3Ext() {
  GENERAL_NAMES* gens = sk_GENERAL_NAME_new_null();
  TVyX509Name dir;
  bool ok = gens != nullptr;
  for (int i = 0; ok && i < paramCount(); ++i) {
    TCX509Entry* p = at(i);
    std::string v = p->Value();
    if (p->name().empty() || v.empty()) continue;
    // The initial text is a template for the whole name: "otherName=1.2.3;UTF8:$val" with the
    // value "x" becomes the kind "otherName" and the text "1.2.3;UTF8:x". It is split at the first
    // '=', so the value may hold further ones.
    if (!p->extInitString().empty()) {
      std::string line = p->extInitString();
      vydoc::replaceAll(line, "$val", v);
      size_t eq = line.find('=');
      GENERAL_NAME* g = eq == std::string::npos ? nullptr : makeGeneralName(line.substr(0, eq), line.substr(eq + 1));
      ok = g && sk_GENERAL_NAME_push(gens, g);
    } else if (isGeneralNameKind(p->name())) {
      // One parameter may hold several values, and each becomes a name of its own. After a failure
      // ok stays false, so later names are not pushed and are freed here, because the stack owns
      // only what was pushed.
      for (const std::string& item : vydoc::split(v, ",;")) {
        GENERAL_NAME* g = makeGeneralName(kindOf(p->name()), vydoc::trim(item));
        ok = ok && g && sk_GENERAL_NAME_push(gens, g);
        if (!ok && g) GENERAL_NAME_free(g);
      }
    } else {
      // Attributes are collected over the whole loop and become a single directory name after it,
      // behind the other names, wherever they stood among the parameters.
      ok = dir.addEntryByName(p->name(), v);
    }
  }
  if (ok && !dir.empty()) {
    GENERAL_NAME* g = GENERAL_NAME_new();
    ok = g != nullptr;
    if (ok) {
      GENERAL_NAME_set0_value(g, GEN_DIRNAME, dir.get(true));
      ok = sk_GENERAL_NAME_push(gens, g) > 0;
      if (!ok) GENERAL_NAME_free(g);
    }
  }
  X509_EXTENSION* ext = nullptr;
  if (ok && sk_GENERAL_NAME_num(gens) > 0)
    ext = X509V3_EXT_i2d(NID_subject_alt_name, critical_ ? 1 : 0, gens);
  else if (!ok)
    vydoc::logFmt(vyrc::kOperationFailed, "%s", vydoc::tr("Недопустимое значение альтернативного имени субъекта").c_str());
  // Frees the stack together with its names; the extension holds its own encoded bytes.
  GENERAL_NAMES_free(gens);
  return ext;
}

// Encodes the value by its type into der, which extensionFromDer then wraps. A case that cannot
// encode its value leaves der empty, and that is the common sign of failure tested at the end.
X509_EXTENSION* TCX509ExtEntry::createSimpleExt() {
  std::string v = getValue();
  std::string der;
  switch (getValueType()) {
    case xvtStr: {
      ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
      if (os && ASN1_OCTET_STRING_set(os, reinterpret_cast<const unsigned char*>(v.data()), static_cast<int>(v.size())))
        der = derOf(os, i2d_ASN1_OCTET_STRING);
      ASN1_OCTET_STRING_free(os);
      break;
    }
    case xvtInt: {
      ASN1_INTEGER* i = ASN1_INTEGER_new();
      bool ok = false;
      // The order decides how digits are read: decimal comes first, so "10" is ten and not
      // sixteen. Hexadecimal is tried only for what is no decimal number, so "1F" is 31, and the
      // signed form comes last, for negative numbers.
      if (auto u = vydoc::parseUInt64(v, 10)) ok = ASN1_INTEGER_set_uint64(i, *u);
      else if (auto h = vydoc::parseUInt64(v, 16)) ok = ASN1_INTEGER_set_uint64(i, *h);
      else if (auto s = vydoc::parseInt64(v, 10)) ok = ASN1_INTEGER_set_int64(i, *s);
      if (ok) der = derOf(i, i2d_ASN1_INTEGER);
      ASN1_INTEGER_free(i);
      break;
    }
    case xvtDate: case xvtDateTime: case xvtTime: {
      // The UTCTime of a fourteen-digit date text, when UTCTime can hold it.
      uint16_t y, mo, d, h, mi, s;
      // UTCTime has a two-digit year, where 50 to 99 mean 19xx and 00 to 49 mean 20xx, so other
      // years cannot be told apart. 5 March 2024, 07:08:09 becomes "240305070809Z".
      if (!ymd(y, mo, d, h, mi, s) || y < 1950 || y > 2049) break;
      std::string text = vydoc::format("%02d%02d%02d%02d%02d%02dZ", y % 100, mo, d, h, mi, s);
      ASN1_UTCTIME* t = ASN1_UTCTIME_new();
      if (t && ASN1_UTCTIME_set_string(t, text.c_str())) der = derOf(t, i2d_ASN1_UTCTIME);
      ASN1_UTCTIME_free(t);
      break;
    }
    case xvtBin: {
      auto bytes = vydoc::fromHex(v);
      if (!bytes) break;
      ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
      if (os && ASN1_OCTET_STRING_set(os, reinterpret_cast<const unsigned char*>(bytes->data()),
                                      static_cast<int>(bytes->size())))
        der = derOf(os, i2d_ASN1_OCTET_STRING);
      ASN1_OCTET_STRING_free(os);
      break;
    }
    case xvtBinFile: {
      // Here v is a file name, not the value. The file's bytes are put into an OCTET STRING just
      // like those of xvtBin.
      auto bytes = readProfileFile(v);
      if (!bytes) {
        vydoc::logTrFmt(vyrc::kOperationFailed,
                      "Ошибка добавления бинарного расширения из файла \"%s\"", v.c_str());
        return nullptr;
      }
      ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
      if (os && ASN1_OCTET_STRING_set(os, reinterpret_cast<const unsigned char*>(bytes->data()),
                                      static_cast<int>(bytes->size())))
        der = derOf(os, i2d_ASN1_OCTET_STRING);
      ASN1_OCTET_STRING_free(os);
      break;
    }
    default:
      break;
  }
  if (der.empty()) return nullptr;
  return extensionFromDer(*this, der);
}

// Takes printed text back into the entry. A simple type keeps it whole; a set replaces its
// parameters with the objects named; otherwise the existing parameters are filled in. False means
// that some parameter had no matching item, yet those that matched have been changed.
bool TCX509ExtEntry::parseExtValue(const std::string& printed) {
  if (isSimple() && type_ != xvtSet) {
    setValue(printed);
    return true;
  }
  std::vector<std::string> items = vydoc::split(printed, ";,\n");
  for (auto& p : items) p = vydoc::trim(p);
  if (type_ == xvtSet) {
    TCXEditsList* subs = getSubEntries();
    subs->freeAll();
    for (const auto& p : items) {
      if (p.empty()) continue;
      // The library prints long names, so these are tried first: "TLS Web Server Authentication"
      // becomes serverAuth, with the printed text as its caption. Items naming no known object are
      // skipped.
      int nid = OBJ_ln2nid(p.c_str());
      if (nid == NID_undef) nid = OBJ_sn2nid(p.c_str());
      if (nid == NID_undef) continue;
      auto* param = new TCX509ExtPrameter(nid);
      param->setCaption(p);
      subs->append(param);
    }
    return true;
  }
  bool all = true;
  // An item matches when it contains the parameter's name, in any case, and the first such item
  // wins; the long name is tried only after that. From "CA:TRUE, pathlen:0" the parameter CA takes
  // "TRUE" and pathlen takes "0".
  for (int i = 0; i < paramCount(); ++i) {
    TCX509Entry* param = at(i);
    const std::string* found = nullptr;
    for (const auto& p : items)
      if (vydoc::toLowerAscii(p).find(vydoc::toLowerAscii(param->name())) != std::string::npos) {
        found = &p;
        break;
      }
    if (!found) {
      std::string ln = vydoc::toLowerAscii(param->longName());
      for (const auto& p : items)
        if (!ln.empty() && vydoc::toLowerAscii(p).find(ln) != std::string::npos) {
          found = &p;
          break;
        }
    }
    if (!found) {
      all = false;
      continue;
    }
    // An item without a colon counts as found but leaves the parameter's value as it was.
    size_t colon = found->find(':');
    if (colon != std::string::npos) param->Value() = found->substr(colon + 1);
  }
  return all;
}

bool TCX509ExtEntry::getValueFromExt(X509_EXTENSION* ext) {
  if (!ext) return false;
  critical_ = X509_EXTENSION_get_critical(ext) > 0;
  BIO* b = BIO_new(BIO_s_mem());
  std::string printed;
  // With flags 0 the print fails for an extension the library does not know, and the registered
  // formats are asked instead. The leading :: is needed there, since the member of the same name
  // hides the free function.
  if (b && X509V3_EXT_print(b, ext, 0, 0) == 1) {
    char* data = nullptr;
    long len = BIO_get_mem_data(b, &data);
    // The memory BIO's data has no closing zero and belongs to the BIO, so it is copied by length
    // before the BIO is freed.
    printed.assign(data, static_cast<size_t>(len));
  } else {
    ::getExtensionTextView(ext, printed);
  }
  BIO_free(b);
  return parseExtValue(printed);
}

bool TCX509ExtEntry::getExtensionTextView(X509_EXTENSION* ext, std::string& text) {
  return ext && textViewByType(type_, ext, text);
}

// ---- extension list ------------------------------------------------------------------------

TCX509ExtEntry* TCXExtList::findEntry(const char* name) const { return dynamic_cast<TCX509ExtEntry*>(find(name, false)); }

TCXEditsEntry* TCXExtList::newEntry(const char* description) const { return new TCX509ExtEntry(description); }

// Unlike newEntry, which passes the description to the constructor, this one reads the
// "name:params" form. Null means that the description has no colon; nothing is added then.
TCXEditsEntry* TCXExtList::addEntry(const char* description) {
  auto* e = new TCX509ExtEntry();
  if (!e->parse(description)) {
    delete e;
    return nullptr;
  }
  return TCXEditsList::append(e);
}

// Entries are separated by line breaks or backslashes. Descriptions that addEntry refuses are
// skipped, and the answer is true even so.
bool TCXExtList::parse(const char* text) {
  for (std::string item : vydoc::split(text ? text : "", "\n\\")) {
    item = vydoc::trim(item);
    if (!item.empty()) addEntry(item.c_str());
  }
  return true;
}

void TCXExtList::moveFrom(TCXExtList& other, bool replace) {
  // Without this test the loop would not end: each entry taken from the front would be appended
  // again to the same list.
  if (&other == this) return;
  while (other.count() > 0) {
    // A detached entry belongs to this method until it is appended or deleted, and other is empty
    // at the end in either mode. On an equal name, replace decides which entry survives; a
    // replacing entry goes to the end of the list, not to the old position.
    TCXEditsEntry* incoming = other.detach(0);
    TCXEditsEntry* existing = find(incoming->name().c_str(), false);
    if (existing) {
      if (!replace) {
        delete incoming;
        continue;
      }
      freeAt(indexOf(existing));
    }
    TCXEditsList::append(incoming);
  }
}

// True means that the entry exists; whether the printed text matched its parameters is not
// reported.
bool TCXExtList::setValueTo(int nid, bool critical, const std::string& printed) {
  auto* e = dynamic_cast<TCX509ExtEntry*>(entrybyNid(nid));
  if (!e) return false;
  e->setCritical(critical);
  e->parseExtValue(printed);
  return true;
}

// Answers how many entries were read in full. Entries whose extension is absent keep their values,
// and if an extension occurs more than once, the first is used.
int TCXExtList::getExtValues(const STACK_OF(X509_EXTENSION) * exts) {
  int n = 0;
  for (int i = 0; i < count(); ++i) {
    TCX509ExtEntry* e = at(i);
    if (!e) continue;
    int idx = X509v3_get_ext_by_NID(exts, e->getNid(), -1);
    if (idx >= 0 && e->getValueFromExt(X509v3_get_ext(exts, idx))) ++n;
  }
  return n;
}

// ---- registered formats ------------------------------------------------------------------

namespace {

TCXExtList& ownRegisteredList() {
  static TCXExtList list;
  return list;
}

// Returns the pointer by reference so that setRegisteredExtList can exchange it. Being function
// statics, list and pointer are made on first use, so formats can be registered during the
// start-up of other modules.
TCXExtList*& registeredPointer() {
  static TCXExtList* p = &ownRegisteredList();
  return p;
}

}  // namespace

TCXExtList* getRegisteredExtList() { return registeredPointer(); }
// The list is not taken over: the caller keeps it alive while it is set. Null switches
// registration and the registered text views off.
void setRegisteredExtList(TCXExtList* list) { registeredPointer() = list; }

// The description is parsed into a temporary list first, so that moveFrom can replace formats
// registered earlier under the same names.
void registerExtensionFormat(const char* description) {
  TCXExtList* reg = getRegisteredExtList();
  if (!reg) return;
  TCXExtList temp;
  temp.parse(description);
  reg->moveFrom(temp, true);
}

bool getExtensionTextView(X509_EXTENSION* ext, std::string& text) {
  TCXExtList* reg = getRegisteredExtList();
  if (!ext || !reg || !X509_EXTENSION_get_data(ext)) return false;
  int nid = OBJ_obj2nid(X509_EXTENSION_get_object(ext));
  TCX509ExtEntry* e = nullptr;
  if (nid != NID_undef) {
    e = dynamic_cast<TCX509ExtEntry*>(reg->entrybyNid(nid));
  } else {
    // An object the library does not know is matched by its dotted text.
    char oid[128];
    OBJ_obj2txt(oid, sizeof oid, X509_EXTENSION_get_object(ext), 1);
    e = reg->findEntry(oid);
  }
  // An extension without a registered format is shown as hex, provided that its value is a DER
  // OCTET STRING; otherwise the answer is false.
  if (!e) return textViewByType(xvtBin, ext, text);
  return e->getExtensionTextView(ext, text);
}
