// The passive token storage: a whole key container kept as one private
// CKO_DATA object (label "key_container", application "vqx509") on the
// PKCS#11 medium the device name selects. Writing replaces the object's
// value in place (or, where the module keeps the value read-only, writes a
// new object before the old one goes), so a failed write leaves the old
// container readable.
#pragma once

#include <memory>
#include <vector>

#include "api/devices/dev_storage.h"
#include "p11/cryptoki/p11_slot.h"
#include "p11/token/p11_token.h"

// Flag values of clean().
inline constexpr unsigned kP11CleanKeys = 1;
inline constexpr unsigned kP11CleanCertificates = 2;
inline constexpr unsigned kP11CleanContainer = 4;
inline constexpr unsigned kP11CleanEveryKind = 0x10;

class TCP11TokenStorage : public TVyXBaseDevStorage {
 public:
  explicit TCP11TokenStorage(tagTVyXCFSMediatype type);
  TCP11TokenStorage(const char* name, tagTVyXCFSMediatype type);
  ~TCP11TokenStorage() override;

  void setName(const char* name) override;
  unsigned open(char* pin) override;
  void close() override;
  unsigned checkPin(char* pin) override;
  unsigned checkPinInt(const char* pin) override;
  unsigned changePin(const char* newPin) override;
  unsigned getObjectSize(unsigned short& size) override;
  unsigned readObject(void* buffer, unsigned short size) override;
  unsigned writeObject(const void* data, unsigned short size) override;
  bool existsObject() override;
  unsigned deleteObject() override;
  unsigned cleanStorage() override;
  unsigned enumDevices(EnumCallback callback, void* user, unsigned flags) override;
  int getDevicesList(TCStringList& list, unsigned flags) override;
  unsigned setMediaType(tagTVyXCFSMediatype type) override;
  unsigned getOptions() override { return 1; }
  tagTVyXCFSMediatype getDeviceType(const char* name) override;
  // The media type of the module whose tokens a device name (without the kind's "X:") names; 0 when none.
  static tagTVyXCFSMediatype mediaTypeOfName(const char* name);
  bool isDefPass(const char* pin) override;
  virtual unsigned destroyStorage();
  // Value 1 of loadDirectory's flags: read each slot's token and drop the unreadable ones.
  static constexpr unsigned kReadTokens = 1;
  // Fills the directory with the connected media of the type; flag kReadTokens also reads each token.
  virtual unsigned loadDirectory(tagTVyXCFSMediatype type, unsigned flags);

  unsigned openSlot(char* pin, TCP11Slot* slot);
  unsigned clean(unsigned flags);
  // The default PIN of the kind the name (null: the own name) selects, or "".
  const char* getDefPassw(const char* name);
  void setIITStorageMode(bool on);
  TCP11Token* token() { return &token_; }
  TCP11Slots& directory() { return directory_; }
  const char* containerLabel() const { return label_.c_str(); }
  static const char* defaultLabel() { return "key_container"; }
  static const char* defaultApplication() { return "vqx509"; }

 protected:
  // The container object (private objects only), 0 when none.
  CK_OBJECT_HANDLE findContainer();
  void listContainers(TP11Handles& objects);
  CK_OBJECT_HANDLE findContainerAfter(CK_OBJECT_HANDLE old);
  unsigned createContainer(const void* data, unsigned short size);

  TCP11Token token_;
  TCP11Slots directory_;
  const std::vector<CK_MECHANISM_TYPE>* mechanisms_ = nullptr;
  TCString label_;
  TCString application_;  // empty: the object is found by label alone
  bool hasApplication_ = true;
};
