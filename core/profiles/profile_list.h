// The process-wide list of registered certificate profiles, the list of
// profiles offered for new keys, and the flat functions over them.
#pragma once

#include <memory>
#include <vector>

#include "core/profiles/profile_descriptor.h"

class TCXProfilesList {
 public:
  TCXProfilesList() = default;
  TCXProfilesList(const TCXProfilesList&) = delete;
  TCXProfilesList& operator=(const TCXProfilesList&) = delete;
  virtual ~TCXProfilesList();

  int count() const { return static_cast<int>(items_.size()); }
  TCXProfileDescriptor* at(int i) const;
  TCXProfileDescriptor* findProfile(const char* name) const;
  TCXProfileDescriptor* getXProfile(int id) const;
  // Takes ownership; a registered profile with the same id is freed.
  void registerXProfile(TCXProfileDescriptor* p);
  void unRegisterXProfile(int id);
  void clear();
  TCXProfileDescriptor* defaultProfile() const { return defaultProfile_; }

 private:
  void remove(TCXProfileDescriptor* p);
  std::vector<TCXProfileDescriptor*> items_;  // sorted by name, owned
  TCXProfileDescriptor* defaultProfile_ = nullptr;
};

int pfDefaultCertLifeDays();
void pfSetDefaultCertLifeDays(int days);

extern "C" {
TCXProfilesList* getDefPFList();
TCXProfileDescriptor* getXProfileAt(int i);
TCXProfileDescriptor* getXProfileInt(int id);
TCXProfileDescriptor* getXProfileStr(const char* oid);
void registerXProfile(TCXProfileDescriptor* p);
void unRegisterXProfile(int id);
void pfEnumerate(void* ctx, bool (*cb)(void* ctx, TCXProfileDescriptor* p));
void pfSetDefCertLifeDays(int days);
int pfGetCertLifeDays(int id, bool start);
int pfGetCertLifeDaysStr(const char* oid, bool start);
int pfGetChangeWarnDays(int id);
const char* getProfileCaptionInt(int id);
const char* getProfileCaption(const char* oid);
std::vector<TCXProfileDescriptor*>* newKeysItemList();
void initNewKeysItemList(const char* names);
bool isUsableProfile(int id);
}
