/*
 * Wraps one X509_EXTENSION that the object owns, builds it from a value, a configuration text or
 * an existing extension, and renders it as text or as an HTML table row. For display, getValue()
 * picks a source for the text, postProcessTextValue() reshapes it by extension type and getHtml()
 * puts the result into the table. The object and short name are cached as plain pointers, so code
 * that replaces ext_ must reset the caches. Display callbacks and the text buffer size are
 * process-wide: a mutex guards the callbacks, and the size is atomic.
 */
#include "core/ext/x509v3_ext.h"

#include <openssl/bio.h>
#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/common/html_view_settings.h"
#include "core/common/shared_texts.h"
#include "core/ext/ext_entry.h"
#include "core/ext/own_ext_methods.h"
#include "core/names/name_list.h"
#include "core/names/x509_name.h"
#include "core/oid/national_objects.h"
#include "core/velmar_engine/ossl_binding.h"

namespace {

struct ViewCallback {
  TExtViewCallback callback;
  void* userData;
};

std::mutex g_viewLock;
// Built at the first call, so callbacks can be registered while other static objects are still
// being initialised. Callers hold g_viewLock.
std::map<int, ViewCallback>& viewCallbacks() {
  static std::map<int, ViewCallback> registry;
  return registry;
}
// Room for the text of a display callback, without the closing zero; it can grow but not shrink.
std::atomic<int> g_textSize{16384};

// Stands for "no usable value": the extension exists but has no value bytes, so isValid() answers
// false.
X509_EXTENSION* emptyExtension() { return X509_EXTENSION_new(); }

}  // namespace

// One callback is kept per NID: a new one replaces the old, and a null callback removes it or, for
// an unknown NID, does nothing.
void addExtViewCbk(int nid, TExtViewCallback callback, void* userData) {
  std::lock_guard<std::mutex> lock(g_viewLock);
  auto& registry = viewCallbacks();
  auto it = registry.find(nid);
  if (it == registry.end()) {
    if (callback != nullptr) registry[nid] = {callback, userData};
  } else if (callback != nullptr) {
    it->second = {callback, userData};
  } else {
    registry.erase(it);
  }
}

int allocPString(int size) {
  // A failed exchange reloads previous, so the loop ends once the size is stored or another thread
  // has stored one at least as large. From 16384, a call with 20000 stores 20000 and returns
  // 16384; a later call with 18000 changes nothing and returns 20000.
  int previous = g_textSize.load();
  while (size > previous && !g_textSize.compare_exchange_weak(previous, size)) {
  }
  return previous;
}

int extTextSize() { return g_textSize; }
TCString htmlEscape(const char* text) {
  TCString out;
  for (const char* p = text == nullptr ? "" : text; *p != 0; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += *p;
    }
  }
  return out;
}

x509v3ext::x509v3ext() : ext_(emptyExtension()) {}

// The value is only encoded and stays with the caller. On failure ext_ is null, unlike create(),
// which falls back to an empty extension; TX509v3ExtList::addExt() relies on that null.
x509v3ext::x509v3ext(int nid, void* value, bool critical) {
  ext_ = X509V3_EXT_i2d(nid, critical ? 1 : 0, value);
  ERR_clear_error();
}

// Without duplicate the wrapper takes ownership of ext and frees it later; with duplicate the
// caller keeps its own.
x509v3ext::x509v3ext(X509_EXTENSION* ext, bool duplicate)
    : ext_(duplicate && ext != nullptr ? X509_EXTENSION_dup(ext) : ext) {}

x509v3ext::x509v3ext(const x509v3ext& other)
    : ext_(other.ext_ == nullptr ? nullptr : X509_EXTENSION_dup(other.ext_)) {}

x509v3ext& x509v3ext::operator=(const x509v3ext& other) {
  if (this != &other) {
    // The copy is made before the old extension is freed, and the caches are reset because obj_
    // points into the freed one.
    X509_EXTENSION* copy = other.ext_ == nullptr ? nullptr : X509_EXTENSION_dup(other.ext_);
    X509_EXTENSION_free(ext_);
    ext_ = copy;
    resetCaches();
  }
  return *this;
}

x509v3ext::x509v3ext(int nid, const TCString& conf, v3_ext_ctx* ctx) {
  create(nid, conf, ctx);
}

x509v3ext::x509v3ext(int nid, const char* value, const char* section) {
  createConf(nid, value, section);
}

x509v3ext::~x509v3ext() { X509_EXTENSION_free(ext_); }

// Replaces the held extension. Empty or refused text leaves an empty extension and no queued
// errors, so callers test isValid() and not the pointer.
void x509v3ext::create(int nid, const TCString& conf, v3_ext_ctx* ctx) {
  X509_EXTENSION_free(ext_);
  ext_ = nullptr;
  resetCaches();
  if (!conf.empty()) {
    std::string text = conf.str();
    std::string mapped;
    // Translated bit names are mapped back first, since the crypto library's parser knows just its
    // own names; the text stays as it is when the mapping reports false.
    if ((nid == NID_key_usage || nid == NID_netscape_cert_type) && untranslateBitNames(nid, text.c_str(), mapped))
      text = mapped;
    X509V3_CTX local;
    CONF* db = nullptr;
    // A caller without a context gets a local one with an empty configuration. With a caller's
    // context db stays null, and NCONF_free() accepts that.
    if (ctx == nullptr) {
      X509V3_set_ctx(&local, nullptr, nullptr, nullptr, nullptr, 0);
      db = NCONF_new(nullptr);
      X509V3_set_nconf(&local, db);
      ctx = &local;
    }
    ext_ = X509V3_EXT_conf_nid(nullptr, ctx, nid, text.c_str());
    NCONF_free(db);
  }
  if (ext_ == nullptr) {
    ERR_clear_error();
    ext_ = emptyExtension();
  }
}

void x509v3ext::createConf(int nid, const char* value, const char* section) {
  X509_EXTENSION_free(ext_);
  ext_ = nullptr;
  resetCaches();
  // The section name is what follows the first '@', up to the end. For "critical,@san" and the
  // section text "DNS.1=a", the configuration loaded below is "[san]", then "DNS.1=a". In
  // "@san,DNS:b" the name would contain a comma and a colon, so the result is an empty extension.
  const char* at = value == nullptr ? nullptr : strchr(value, '@');
  if (at != nullptr && section != nullptr && at[1] != '\0') {
    const std::string name(at + 1);
    // The section name comes from the value: only plain names may become a
    // section header, so the value cannot add sections or settings.
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
      return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
    });
    if (plain) {
      const std::string text = "[" + name + "]\n" + section + "\n";
      // The BIO reads text in place without copying it, so text has to outlive the BIO.
      BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
      CONF* db = NCONF_new(nullptr);
      long line = 0;
      if (in != nullptr && db != nullptr && NCONF_load_bio(db, in, &line) == 1) {
        X509V3_CTX ctx;
        X509V3_set_ctx(&ctx, nullptr, nullptr, nullptr, nullptr, 0);
        X509V3_set_nconf(&ctx, db);
        // The whole value is passed on, so a leading "critical," is still seen by the library.
        ext_ = X509V3_EXT_nconf_nid(db, &ctx, nid, value);
      }
      NCONF_free(db);
      BIO_free(in);
    }
  }
  if (ext_ == nullptr) {
    ERR_clear_error();
    ext_ = emptyExtension();
  }
}

// Ownership goes to the caller. The wrapper then holds null, which its accessors treat as an
// extension without value.
X509_EXTENSION* x509v3ext::take() {
  X509_EXTENSION* e = ext_;
  ext_ = nullptr;
  resetCaches();
  return e;
}

void x509v3ext::set(const X509_EXTENSION* ext) {
  if (ext == nullptr) return;
  // Copying before freeing keeps this correct even when ext is the extension already held.
  X509_EXTENSION* copy = X509_EXTENSION_dup(ext);
  X509_EXTENSION_free(ext_);
  ext_ = copy;
  resetCaches();
}

// Takes ownership of ext, which must not be the pointer already held, as that one is freed first.
// Null keeps the current extension, or creates an empty one if there is none.
void x509v3ext::setX509_Ext(X509_EXTENSION* ext) {
  if (ext != nullptr) {
    X509_EXTENSION_free(ext_);
    ext_ = ext;
  }
  if (ext_ == nullptr) ext_ = emptyExtension();
  resetCaches();
}

// Without duplicate the pointer still belongs to the wrapper and is valid until the extension is
// replaced or the wrapper destroyed.
X509_EXTENSION* x509v3ext::get(bool duplicate) const {
  if (ext_ == nullptr) return nullptr;
  return duplicate ? X509_EXTENSION_dup(ext_) : ext_;
}

const ASN1_OBJECT* x509v3ext::obj() const {
  if (obj_ == nullptr && ext_ != nullptr) obj_ = X509_EXTENSION_get_object(ext_);
  return obj_;
}

int x509v3ext::nid() const { return obj() == nullptr ? NID_undef : OBJ_obj2nid(obj()); }

const char* x509v3ext::sn() const {
  if (sn_ == nullptr) sn_ = OBJ_nid2sn(nid());
  return sn_;
}

const char* x509v3ext::ln() const { return VyX_OBJ_nid2ln(nid()); }

TCString x509v3ext::oid() const {
  char buf[257] = "";
  // The last argument asks for the dotted number even when the object has a name.
  if (obj() != nullptr) OBJ_obj2txt(buf, sizeof buf, obj(), 1);
  return buf;
}

TCString x509v3ext::getObject() const {
  const char* l = ln();
  return l == nullptr ? TCString() : TCString(l);
}

TCString x509v3ext::getObjectView() const { return nid() != NID_undef ? getObject() : oid(); }

bool x509v3ext::getCritical() const { return ext_ != nullptr && X509_EXTENSION_get_critical(ext_) > 0; }

// Tests just that there are value bytes, not that they decode; d2i() can still return null.
bool x509v3ext::isValid() const {
  const ASN1_OCTET_STRING* data = ext_ == nullptr ? nullptr : X509_EXTENSION_get_data(ext_);
  return data != nullptr && ASN1_STRING_length(data) > 0;
}

bool x509v3ext::haseMethod() const { return X509V3_EXT_get_nid(nid()) != nullptr; }

void* x509v3ext::d2i() const {
  if (!isValid()) return nullptr;
  void* v = X509V3_EXT_d2i(ext_);
  if (v == nullptr) ERR_clear_error();
  return v;
}

TCString x509v3ext::valueBytes() const {
  if (!isValid()) return {};
  const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(ext_);
  const unsigned char* p = ASN1_STRING_get0_data(data);
  const int len = ASN1_STRING_length(data);
  const unsigned char* q = p;
  ASN1_OCTET_STRING* inner = d2i_ASN1_OCTET_STRING(nullptr, &q, len);
  TCString out;
  // The inner string counts only if it fills the whole value: the bytes 04 02 41 42 give "AB",
  // while one more byte behind them makes all five come back unchanged.
  if (inner != nullptr && q == p + len)
    out = TCString(reinterpret_cast<const char*>(ASN1_STRING_get0_data(inner)), ASN1_STRING_length(inner));
  else
    out = TCString(reinterpret_cast<const char*>(p), len);
  ASN1_OCTET_STRING_free(inner);
  ERR_clear_error();
  return out;
}

// The text comes from the first source that delivers: without a method, a registered callback and
// then getExtensionTextView(); for the two bit-string types, the translated names; otherwise the
// library's printer. With postProcess false, callback text is already escaped while text from the
// other sources is raw.
TCString x509v3ext::getValue(bool postProcess) const {
  if (ext_ == nullptr) return {};
  TCString text;
  bool done = false;
  bool escaped = false;
  if (!haseMethod()) {
    ViewCallback cb{nullptr, nullptr};
    {
      // The entry is copied and the lock released before the call, so a callback may itself use
      // addExtViewCbk().
      std::lock_guard<std::mutex> lock(g_viewLock);
      auto it = viewCallbacks().find(nid());
      if (it != viewCallbacks().end()) cb = it->second;
    }
    if (cb.callback != nullptr) {
      const TCString bytes = valueBytes();
      std::vector<char> buffer(static_cast<size_t>(extTextSize()) + 1, 0);
      if (cb.callback(sn(), bytes.c_str(), static_cast<unsigned>(bytes.length()), cb.userData, buffer.data()) == 0) {
        buffer.back() = 0;
        text = htmlEscape(buffer.data());
        // Follows the escaping, which would otherwise turn the tags into visible text.
        text.replace("\n", "<br>");
        done = escaped = true;
      }
    }
    if (!done) {
      std::string view;
      if (getExtensionTextView(ext_, view)) {
        text = view;
        done = true;
      }
    }
  } else if (nid() == NID_key_usage || nid() == NID_netscape_cert_type) {
    // Stock methods print English bit names; the view shows translated ones.
    auto* bits = static_cast<ASN1_BIT_STRING*>(d2i());
    if (bits != nullptr) {
      for (const auto& name : translatedBitNames(nid(), bits)) {
        if (!text.empty()) text += ", ";
        text += name;
      }
      ASN1_BIT_STRING_free(bits);
      done = true;
    }
  }
  if (!done) {
    BIO* out = BIO_new(BIO_s_mem());
    if (out != nullptr) {
      X509V3_EXT_print(out, ext_, X509V3_EXT_PARSE_UNKNOWN, 0);
      char chunk[1024];
      int n;
      while ((n = BIO_read(out, chunk, sizeof chunk)) > 0) {
        text.cat(chunk, n);
        // A short read means that the memory BIO is drained; at an exact multiple of the chunk
        // size the next read returns no data and ends the loop.
        if (n < static_cast<int>(sizeof chunk)) break;
      }
      BIO_free(out);
    }
    ERR_clear_error();
  }
  if (!postProcess) return text;
  // The view is HTML: what came from the certificate is escaped first (the
  // callback's text already is).
  return postProcessTextValue(escaped ? text : htmlEscape(text.c_str()));
}

namespace {

// Items split at `separator`, each "name:value" shown with the name in bold.
TCString boldPairs(const TCString& text, const char* separator, const char* terminator, bool dropLast) {
  // With "," and ";" and dropLast, "DNS:a,DNS:b" becomes "<b>DNS:</b> a;<b>DNS:</b> b". Splitting
  // at the first colon leaves later colons in the value.
  TCString out;
  const std::string s = text.str();
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(separator, start);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(start, end - start);
    start = end + strlen(separator);
    if (item.empty()) continue;
    const size_t colon = item.find(':');
    if (colon == std::string::npos)
      out.cat_printf("%s%s", item.c_str(), terminator);
    else
      out.cat_printf("<b>%s:</b> %s%s", item.substr(0, colon).c_str(), item.substr(colon + 1).c_str(), terminator);
  }
  if (dropLast && out.endsWith(terminator)) out.setLength(out.length() - static_cast<int>(strlen(terminator)));
  return out;
}

}  // namespace

// Expects text that is already escaped, because the tags added here must reach the page unchanged.
TCString x509v3ext::postProcessTextValue(const TCString& input) const {
  if (input.empty()) return input;
  TCString text = input;
  const int n = nid();
  if (n == NID_subject_alt_name || n == NID_issuer_alt_name) {
    const int pos = text.pos("DirName:");
    if (pos >= 0) {
      TVyX509Name name;
      name.fromOneLine(input.subString(pos + 8).str());
      // Everything after "DirName:" is replaced by the name's entries. They are joined with "; "
      // because boldPairs() splits at commas next.
      TCString expanded = text.left(pos);
      for (int i = 0; i < name.entryCount(); ++i) {
        const auto entry = name.entryList(i);
        if (entry.size() >= 3)
          expanded.cat_printf("%s: %s; ", htmlEscape(entry[1].c_str()).c_str(), htmlEscape(entry[2].c_str()).c_str());
      }
      text = expanded;
    }
    text = boldPairs(text, ",", ";", true);
  } else if (n == NID_subject_directory_attributes) {
    text = boldPairs(text, ",", ";", true);
  } else if (n == NID_certificate_policies || n == NID_info_access || n == NID_qcStatements ||
             n == NID_sinfo_access) {
    text = boldPairs(text, "\n", "<br>", false);
  } else if (n == NID_authority_key_identifier) {
    // The label goes before the colons, since it contains one itself: "keyid:AB:CD" becomes
    // "ABCD".
    text.replace("keyid:", "");
    text.removeChars(":");
  } else if (n == NID_subject_key_identifier || n == vyNid(VyObj::ExtUserSerial)) {
    text.removeChars(":");
  } else if (n == NID_crl_distribution_points || n == NID_freshest_crl) {
    text.replace("URI:", "");
    text.replace("Full Name:", "");
    text.removeChars("\n");
  }
  text.replace("URI:", "");
  text.replace("\n", "<br>");
  return text;
}

TCString x509v3ext::getHtml(bool skipEmpty) const {
  const TCString value = getValue(true);
  if (value.empty() && skipEmpty) return {};
  TCString out;
  out.printf("<table  cellspacing=0 cellpadding=%d width = 95%%><tr><td width = 5%%>", getHtmlCellPadding());
  out += getCritical() ? "<font color=\"red\"><b>!</b></font>" : "<b>&nbsp;</b>";
  // The object name is escaped here, but the value is not, as getValue(true) already returns HTML.
  out.cat_printf("</td><td width = 25%%><b>%s:</b></td><td><font color=\"#083B7A\">%s</font></td></tr></table>",
                 htmlEscape(getObjectView().c_str()).c_str(), value.c_str());
  return out;
}
