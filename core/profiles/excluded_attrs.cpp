/*
 * Keeps, per container, the names a profile excludes and strips them from a subject name and from
 * extensions. fromXML makes one descriptor for each child node with a value and gathers the flags
 * of the names found in the owner attribute table. processSubject then applies the "subject" list,
 * while processExtList looks up each extension by short name and passes a match to processExt. The
 * handlers behind it decode the extension, delete the listed parts, and either encode the rest
 * again or drop the extension when nothing is left.
 */
#include "core/profiles/excluded_attrs.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "core/ext/own_ext_methods.h"
#include "core/ext/x509v3_ext.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/names/x509_name.h"
#include "core/profiles/owner_attrs.h"
#include "core/xml/xml_node.h"
#include "rtl/log.h"

namespace {

constexpr unsigned kDebugExclusions = 0x2000;

// An empty item between commas is kept, but a trailing comma adds none: "CN,,O" gives "CN", "" and
// "O", while "CN," gives only "CN".
std::vector<std::string> splitList(const char* text) {
  std::vector<std::string> out;
  std::string all(text == nullptr ? "" : text);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string joinList(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) {
    if (!out.empty()) out += ',';
    out += i;
  }
  return out;
}

RTL_PRINTF(1, 2) void debugLine(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  csOutDbgTextV(kDebugExclusions, fmt, ap);
  va_end(ap);
}

}  // namespace

// ---- one container's list ----

void TCExcludedAttrExtDescriptor::setAttributesList(const char* list) {
  // At most 255 characters are kept, which leaves the last byte for the terminator; null gives an
  // empty list. The text must not overlap list_, because memcpy does the copying.
  const size_t n = list == nullptr ? 0 : std::min(strlen(list), sizeof list_ - 1);
  if (n > 0) memcpy(list_, list, n);
  list_[n] = 0;
}

void TCExcludedAttrExtDescriptor::setAttrList(TCString& list) {
  // Tokens are compared as they stand, so a blank left in "CN, O" would give the token " O", which
  // differs from the name "O".
  list.removeChars(" \t");
  setAttributesList(list.c_str());
}

void TCExcludedAttrExtDescriptor::getAttrList(char* buffer, int size) const {
  if (buffer == nullptr || size <= 0) return;
  // The copy is cut so that it fits with its terminator: size 4 and the list "CN,O" give "CN,".
  const size_t room = static_cast<size_t>(std::min(size, 256)) - 1;
  const size_t n = std::min(strlen(list_), room);
  memcpy(buffer, list_, n);
  buffer[n] = 0;
}

std::vector<std::string> TCExcludedAttrExtDescriptor::tokens() const { return splitList(list_); }

// Null means that nothing was added, either because the token is null or because it is already
// listed.
const char* TCExcludedAttrExtDescriptor::addAttribute(const char* token) {
  if (token == nullptr) return nullptr;
  std::vector<std::string> items = tokens();
  if (std::find(items.begin(), items.end(), token) != items.end()) return nullptr;
  items.emplace_back(token);
  setAttributesList(joinList(items).c_str());
  return list_;
}

// The result tells whether the list still holds text, not whether the token was found.
bool TCExcludedAttrExtDescriptor::removeAttribute(const char* token) {
  std::vector<std::string> items = tokens();
  auto it = token == nullptr ? items.end() : std::find(items.begin(), items.end(), token);
  if (it != items.end()) items.erase(it);
  setAttributesList(joinList(items).c_str());
  return list_[0] != 0;
}

// ---- the profile's lists ----

TCExcludedAttrExtDescriptor* TCExcludedAttrList::at(int i) const {
  return i < 0 || i >= count() ? nullptr : items_[static_cast<size_t>(i)].get();
}

TCExcludedAttrExtDescriptor* TCExcludedAttrList::find(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& d : items_)
    if (d->equals(name)) return d.get();
  return nullptr;
}

TCExcludedAttrExtDescriptor* TCExcludedAttrList::addDescriptor(const char* name, const char* list) {
  auto d = std::make_unique<TCExcludedAttrExtDescriptor>(name);
  TCString text(list != nullptr ? list : "");
  d->setAttrList(text);
  // The sorted insertion keeps the order that equal() relies on. The returned pointer survives
  // later insertions, since the vector moves only the unique_ptrs and not the descriptors they
  // own.
  auto pos = std::lower_bound(items_.begin(), items_.end(), d,
                              [](const auto& a, const auto& b) { return a->str() < b->str(); });
  return items_.insert(pos, std::move(d))->get();
}

TCExcludedAttrExtDescriptor* TCExcludedAttrList::addAttribute(const char* name, const char* token) {
  TCExcludedAttrExtDescriptor* d = find(name);
  if (d == nullptr) return addDescriptor(name, token);
  d->addAttribute(token);
  return d;
}

// Null means an unknown container. One that loses its last name stays in items_ with an empty
// text, which is returned as such.
const char* TCExcludedAttrList::removeAttribute(const char* name, const char* token) {
  TCExcludedAttrExtDescriptor* d = find(name);
  if (d == nullptr) return nullptr;
  d->removeAttribute(token);
  return d->attributes();
}

bool TCExcludedAttrList::fromXML(TCXMLNode* node, uint64_t& flags) {
  // The flags start from zero on each call, whereas the descriptors read are added to those
  // already held.
  flags = 0;
  for (int i = 0; node != nullptr && i < node->nodesCount(); ++i) {
    TCXMLNode* child = node->at(i);
    const TCXMLAttribute* val = child == nullptr ? nullptr : child->getAttribute("val");
    if (val == nullptr || val->value().empty()) continue;
    TCExcludedAttrExtDescriptor* d = addDescriptor(child->name().c_str(), val->value().c_str());
    for (const auto& token : d->tokens()) {
      const TVyXAttrDescriptor* row = getAttrDescriptorByName(token.c_str());
      // A name without a table row still stays in the descriptor's list; it just contributes no
      // flag.
      if (row == nullptr) continue;
      flags |= row->flag;
      debugLine("%s. Add excluded attr flag  for %s.%s'", "fromXML", d->c_str(), token.c_str());
    }
  }
  return true;
}

void TCExcludedAttrList::processSubject(TVyX509Name& subject) const {
  const TCExcludedAttrExtDescriptor* d = find("subject");
  if (d == nullptr) return;
  for (const auto& token : d->tokens()) {
    subject.delEntryBySN(token.c_str());
    debugLine("Remove Subject attr '%s'", token.c_str());
  }
}

void TCExcludedAttrList::processExtList(TX509v3ExtList& extensions) const {
  if (items_.empty()) return;
  // With three extensions and the second removed, the count falls from 3 to 2 and i stays 1, where
  // the former third now stands. Neither ext nor the old count may be used past that point.
  for (int i = 0; i < extensions.count();) {
    x509v3ext* ext = extensions.at(i);
    TCExcludedAttrExtDescriptor* d = ext->sn() == nullptr ? nullptr : find(ext->sn());
    const int before = extensions.count();
    if (d != nullptr) processExt(ext, d, extensions);
    if (extensions.count() == before) ++i;  // a removed extension: look at the same place again
  }
}

bool TCExcludedAttrList::processExt(x509v3ext* ext, TCExcludedAttrExtDescriptor* d,
                                    TX509v3ExtList& extensions) const {
  if (ext == nullptr || d == nullptr) return false;
  // Extensions of other types are left as they are, even when the profile names them.
  switch (ext->nid()) {
    case NID_subject_alt_name: return processSbjAltNameExt(ext, d, extensions);
    case NID_subject_directory_attributes: return processSbjDirAttrExt(ext, d, extensions);
    default: return false;
  }
}

bool TCExcludedAttrList::processSbjDirAttrExt(x509v3ext* ext, TCExcludedAttrExtDescriptor* d,
                                              TX509v3ExtList& extensions) const {
  auto* attrs = static_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(ext->d2i());
  if (attrs == nullptr) return false;
  const std::string list = d->attributes();
  bool removed = false;
  // Going from the end keeps the indexes still to be visited valid after a deletion. A deleted
  // attribute no longer belongs to the stack, so it is freed on its own.
  for (int i = sk_X509_ATTRIBUTE_num(attrs) - 1; i >= 0; --i) {
    const char* sn = OBJ_nid2sn(OBJ_obj2nid(X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(attrs, i))));
    if (sn == nullptr || list.find(sn) == std::string::npos) continue;
    X509_ATTRIBUTE_free(sk_X509_ATTRIBUTE_delete(attrs, i));
    debugLine("Delete empty SDA attr '%s'", sn);
    removed = true;
  }
  bool ok = true;
  // The extension's syntax demands at least one attribute, so an emptied one is removed instead of
  // being encoded.
  if (removed && sk_X509_ATTRIBUTE_num(attrs) == 0) {
    extensions.delByNid(NID_subject_directory_attributes);
  } else if (removed) {
    // The deletions touched only the decoded attributes; the extension carries them once it is
    // encoded again.
    X509_EXTENSION* again = X509V3_EXT_i2d(NID_subject_directory_attributes, 0, attrs);
    ok = again != nullptr;
    if (ok) ext->setX509_Ext(again);
  }
  SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
  return ok;
}

// Handles tokens such as "dirName.CN": the first 8 characters are the prefix and "CN" is the
// attribute to look up. Each token deletes the first matching entry only. The bare "dirName" and
// "dirName." delete nothing. The result is true when the entry count changed.
bool TCExcludedAttrList::processSbjAltDirName(X509_NAME* name, TCExcludedAttrExtDescriptor* d) const {
  const int before = X509_NAME_entry_count(name);
  for (const auto& token : d->tokens()) {
    if (token.compare(0, 8, "dirName.") != 0 || token.size() <= 8) continue;
    const std::string attr = token.substr(8);
    const int nid = OBJ_txt2nid(attr.c_str());
    const int at = nid == NID_undef ? -1 : X509_NAME_get_index_by_NID(name, nid, -1);
    if (at >= 0) {
      X509_NAME_ENTRY_free(X509_NAME_delete_entry(name, at));
      debugLine("Remove SAN enry '%s'", attr.c_str());
    } else {
      debugLine("SAN enry '%s' not found", attr.c_str());
    }
  }
  return X509_NAME_entry_count(name) != before;
}

bool TCExcludedAttrList::processSbjAltNameExt(x509v3ext* ext, TCExcludedAttrExtDescriptor* d,
                                              TX509v3ExtList& extensions) const {
  auto* names = static_cast<GENERAL_NAMES*>(ext->d2i());
  if (names == nullptr) return false;
  const std::string list = d->attributes();
  bool changed = false;
  for (int i = sk_GENERAL_NAME_num(names) - 1; i >= 0; --i) {
    GENERAL_NAME* gn = sk_GENERAL_NAME_value(names, i);
    const char* kind = nullptr;
    switch (gn->type) {
      case GEN_OTHERNAME: kind = "otherName"; break;
      case GEN_EMAIL: kind = "email"; break;
      case GEN_DNS: kind = "DNS"; break;
      case GEN_DIRNAME: kind = "dirName"; break;
      case GEN_URI: kind = "URI"; break;
      case GEN_IPADD: kind = "IP"; break;
      case GEN_RID: kind = "RID"; break;
      default: break;
    }
    // The kind is sought in the whole list text and not among its tokens, so that "dirName.CN"
    // also selects directory names.
    if (kind == nullptr || list.find(kind) == std::string::npos) continue;
    if (gn->type == GEN_DIRNAME) {
      if (processSbjAltDirName(gn->d.directoryName, d)) changed = true;
      // A directory name can lose single entries and stay, unlike the other kinds, which go as a
      // whole. It is deleted only when no entry is left in it.
      if (X509_NAME_entry_count(gn->d.directoryName) == 0) {
        GENERAL_NAME_free(sk_GENERAL_NAME_delete(names, i));
        debugLine("%s", "Delete empty SAN attr 'directoryName'");
        changed = true;
      }
    } else {
      GENERAL_NAME_free(sk_GENERAL_NAME_delete(names, i));
      debugLine("Delete SAN attr '%s'", kind);
      changed = true;
    }
  }
  bool ok = true;
  // An alternative name extension must hold at least one name, so the emptied one is removed.
  if (changed && sk_GENERAL_NAME_num(names) == 0) {
    extensions.delByNid(NID_subject_alt_name);
  } else if (changed) {
    X509_EXTENSION* again = X509V3_EXT_i2d(NID_subject_alt_name, 0, names);
    ok = again != nullptr;
    if (ok) ext->setX509_Ext(again);
  }
  GENERAL_NAMES_free(names);
  return ok;
}

void TCExcludedAttrList::copyFrom(const TCExcludedAttrList& other) {
  // Without this test, copying a list onto itself would clear the source before it is read.
  if (&other == this) return;
  items_.clear();
  for (const auto& d : other.items_) {
    auto copy = std::make_unique<TCExcludedAttrExtDescriptor>(*d);
    copy->setAttributesList(d->attributes());
    items_.push_back(std::move(copy));
  }
}

// Compares position by position, which works because both lists are sorted by container name. The
// attribute texts must match exactly: "CN,O" and "O,CN" count as different.
bool TCExcludedAttrList::equal(const TCExcludedAttrList* other) const {
  if (other == nullptr || other->count() != count()) return false;
  for (int i = 0; i < count(); ++i)
    if (!at(i)->equals(other->at(i)->c_str()) || strcmp(at(i)->attributes(), other->at(i)->attributes()) != 0)
      return false;
  return true;
}
