/*
 * Owns the registered profiles of the process and answers lookups by index, name, id or OID.
 * Registration inserts a profile in name order, frees another one with the same id and then has
 * the profile set up its OID. A second list points at the profiles offered for new keys without
 * owning them, so a profile is taken out of it before being deleted. The flat functions work on
 * one shared list, and initNewKeysItemList finds nothing until profiles are registered.
 */
#include "core/profiles/profile_list.h"

#include <algorithm>

#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"

namespace {

// Profiles offered for new keys; the list does not own them. Never
// destroyed: the library's detach empties the profile list after the
// process's static objects may already be gone.
std::vector<TCXProfileDescriptor*>& newKeys() {
  static auto* v = new std::vector<TCXProfileDescriptor*>();
  return *v;
}

void forgetNewKey(TCXProfileDescriptor* p) {
  auto& v = newKeys();
  // Drops all occurrences, since the same profile can be listed more than once.
  v.erase(std::remove(v.begin(), v.end(), p), v.end());
}

}  // namespace

TCXProfilesList::~TCXProfilesList() { clear(); }

void TCXProfilesList::clear() {
  // The new-keys list lets go of its items first.
  for (TCXProfileDescriptor* p : items_) {
    forgetNewKey(p);
    delete p;
  }
  items_.clear();
  defaultProfile_ = nullptr;
}

TCXProfileDescriptor* TCXProfilesList::at(int i) const {
  return i >= 0 && i < count() ? items_[static_cast<size_t>(i)] : nullptr;
}

TCXProfileDescriptor* TCXProfilesList::findProfile(const char* name) const {
  if (!name) return nullptr;
  // The order of the list is case-sensitive and this match is not, so a binary search would not
  // do.
  for (TCXProfileDescriptor* p : items_)
    if (vydoc::equalsIC(p->name(), name)) return p;
  return nullptr;
}

TCXProfileDescriptor* TCXProfilesList::getXProfile(int id) const {
  // Id 0 asks for the default profile, and the answer is null while none is registered.
  if (id == 0) return defaultProfile_;
  for (TCXProfileDescriptor* p : items_)
    if (p->id == id) return p;
  return nullptr;
}

void TCXProfilesList::remove(TCXProfileDescriptor* p) {
  auto it = std::find(items_.begin(), items_.end(), p);
  if (it != items_.end()) items_.erase(it);
  if (defaultProfile_ == p) defaultProfile_ = nullptr;
  // A freed profile must not stay reachable through the new-keys list.
  forgetNewKey(p);
  delete p;
}

void TCXProfilesList::registerXProfile(TCXProfileDescriptor* p) {
  if (!p) return;
  for (TCXProfileDescriptor* old : items_)
    if (old->id == p->id && old != p) {
      remove(old);
      // remove() has just erased from items_, which invalidates this loop's iterators.
      break;
    }
  if (std::find(items_.begin(), items_.end(), p) == items_.end()) {
    // upper_bound puts the profile after those with an equal name, so they keep their order of
    // registration.
    auto pos = std::upper_bound(items_.begin(), items_.end(), p,
                                [](const TCXProfileDescriptor* a, const TCXProfileDescriptor* b) {
                                  return a->name() < b->name();
                                });
    items_.insert(pos, p);
  }
  if (p->id == 0) defaultProfile_ = p;
  p->initAdditionalExts();
}

void TCXProfilesList::unRegisterXProfile(int id) {
  // Id 0 resolves to the default profile and removes it. An unknown id does nothing.
  if (TCXProfileDescriptor* p = getXProfile(id)) remove(p);
}

// ---- flat functions ------------------------------------------------------------------------

TCXProfilesList* getDefPFList() {
  // Never destroyed: the library's detach frees the profiles, and it may run
  // after the process's static objects are gone.
  static auto* list = new TCXProfilesList();
  return list;
}

TCXProfileDescriptor* getXProfileAt(int i) { return getDefPFList()->at(i); }

TCXProfileDescriptor* getXProfileInt(int id) { return getDefPFList()->getXProfile(id); }

TCXProfileDescriptor* getXProfileStr(const char* oid) {
  if (!oid || !*oid) return nullptr;
  TCXProfilesList* l = getDefPFList();
  for (int i = 0; i < l->count(); ++i)
    if (l->at(i)->oidText == oid) return l->at(i);
  return nullptr;
}

void registerXProfile(TCXProfileDescriptor* p) { getDefPFList()->registerXProfile(p); }

void unRegisterXProfile(int id) { getDefPFList()->unRegisterXProfile(id); }

void pfEnumerate(void* ctx, bool (*cb)(void* ctx, TCXProfileDescriptor* p)) {
  if (!cb) return;
  TCXProfilesList* l = getDefPFList();
  // A false answer from the callback ends the walk. If the callback unregisters the current
  // profile, the next one moves into its index and is skipped.
  for (int i = 0; i < l->count(); ++i)
    if (!cb(ctx, l->at(i))) break;
}

void pfSetDefCertLifeDays(int days) { pfSetDefaultCertLifeDays(days); }

int pfGetCertLifeDays(int id, bool start) {
  TCXProfileDescriptor* p = getXProfileInt(id);
  // An unknown id gets the process default, whichever life time was asked for.
  return p ? p->getCertLifeDays(start) : pfDefaultCertLifeDays();
}

int pfGetCertLifeDaysStr(const char* oid, bool start) {
  TCXProfileDescriptor* p = getXProfileStr(oid);
  return p ? p->getCertLifeDays(start) : pfDefaultCertLifeDays();
}

int pfGetChangeWarnDays(int id) {
  TCXProfileDescriptor* p = getXProfileInt(id);
  // Both an unknown profile and a stored 0 give 14 days.
  return p && p->changeWarnDays ? p->changeWarnDays : 14;
}

const char* getProfileCaptionInt(int id) {
  // Id 0 gives an empty caption here, not that of the default profile. The returned text belongs
  // to the profile and dies with it.
  TCXProfileDescriptor* p = id ? getXProfileInt(id) : nullptr;
  return p ? p->caption.c_str() : "";
}

const char* getProfileCaption(const char* oid) {
  TCXProfileDescriptor* p = getXProfileStr(oid);
  return p ? p->caption.c_str() : "";
}

std::vector<TCXProfileDescriptor*>* newKeysItemList() { return &newKeys(); }

void initNewKeysItemList(const char* names) {
  // Names are added to what the list already holds. "a, ,B" looks up "a" and "B", ignoring case
  // and the blank item.
  for (std::string n : vydoc::split(names ? names : "", ",")) {
    n = vydoc::trim(n);
    if (n.empty()) continue;
    if (TCXProfileDescriptor* p = getDefPFList()->findProfile(n.c_str()))
      newKeys().push_back(p);
    else
      vydoc::debugTrFmt(1, "Профиль \"%s\" не поддерживается текущей конфигурацией", n.c_str());
  }
}

bool isUsableProfile(int id) {
  for (TCXProfileDescriptor* p : newKeys())
    if (p->id == id) return true;
  return false;
}
