/*
 * Provides the base behaviour of storage devices and the process-wide hooks for progress display
 * and PIN entry. Most operations of the base only answer that they are not supported, while the
 * PIN check, the device information and the media identifier are built on the virtual operations
 * and the descriptor that a derived device supplies. The PIN check falls back on the request hook
 * when a PIN is wrong. The hook setters and callers share one locked set of values.
 */
#include "api/devices/dev_storage.h"

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>

#include "api/devices/device_settings.h"
#include "core/common/result_codes.h"
#include "core/csp_contract/csp_contract.h"

namespace {

// The hooks are set by the host program and read by any thread that works
// with a device: they are read and written under the lock and called outside it.
struct HookValues {
  TVyXDevProgressShow show = nullptr;
  TVyXDevProgressHide hide = nullptr;
  void* progressUser = nullptr;
  TVyXDevPinRequest pinRequest = nullptr;
  void* pinUser = nullptr;
};

struct DeviceHooks {
  std::mutex lock;
  HookValues values;
};

// Created on first use and never deleted, so the lock and the values stay usable for code that
// still runs while the process exits.
DeviceHooks& hooks() {
  static DeviceHooks* h = new DeviceHooks();
  return *h;
}

// The copy keeps a hook and its user pointer from the same moment, and lets a hook call the
// setters without deadlocking on the lock.
HookValues currentHooks() {
  DeviceHooks& h = hooks();
  std::lock_guard<std::mutex> guard(h.lock);
  return h.values;
}

}  // namespace

TVyXDeviceDescriptor::TVyXDeviceDescriptor() { clear(); }

// A compiler may drop a plain memset of memory whose lifetime is ending; OPENSSL_cleanse is not
// removed.
TVyXDeviceDescriptor::~TVyXDeviceDescriptor() { OPENSSL_cleanse(pinBuff, sizeof pinBuff); }

void TVyXDeviceDescriptor::clear() {
  // Qualified, because a plain clear() would call this method again.
  TCString::clear();
  mediaType = 0;
  tokenFlags = 0;
  memset(serial, 0, sizeof serial);
  OPENSSL_cleanse(pinBuff, sizeof pinBuff);
  memset(manufacturer, 0, sizeof manufacturer);
}

// The constructors run while the object is still a base object, so these
// calls reach the base versions.
TVyXBaseDevStorage::TVyXBaseDevStorage(tagTVyXCFSMediatype type) { TVyXBaseDevStorage::setMediaType(type); }

TVyXBaseDevStorage::TVyXBaseDevStorage(const char* name, tagTVyXCFSMediatype type) {
  TVyXBaseDevStorage::setName(name);
  TVyXBaseDevStorage::setMediaType(type);
}

TVyXBaseDevStorage::~TVyXBaseDevStorage() = default;

unsigned TVyXBaseDevStorage::checkPinInt(const char*) { return vyrc::kNotSupported; }
unsigned TVyXBaseDevStorage::enumDevices(EnumCallback, void*, unsigned) { return vyrc::kNotSupported; }
int TVyXBaseDevStorage::getDevicesList(TCStringList&, unsigned) { return 0; }
void TVyXBaseDevStorage::setName(const char* name) { descriptor_.assign(name); }
unsigned TVyXBaseDevStorage::open(char*) { return vyrc::kNotSupported; }
unsigned TVyXBaseDevStorage::getObjectSize(unsigned short&) { return vyrc::kNotSupported; }
unsigned TVyXBaseDevStorage::readObject(void*, unsigned short) { return vyrc::kNotSupported; }
unsigned TVyXBaseDevStorage::writeObject(const void*, unsigned short) { return vyrc::kNotSupported; }
unsigned TVyXBaseDevStorage::deleteObject() { return vyrc::kNotSupported; }
unsigned TVyXBaseDevStorage::cleanStorage() { return vyrc::kNotSupported; }
unsigned TVyXBaseDevStorage::changePin(const char*) { return vyrc::kNotSupported; }

unsigned TVyXBaseDevStorage::setMediaType(tagTVyXCFSMediatype type) {
  descriptor_.mediaType = type;
  return 0;
}

// pin is input and output: the request hook writes the next attempt into it, so the buffer must
// hold kDevPinBufferSize characters.
unsigned TVyXBaseDevStorage::checkPin(char* pin) {
  // Starts as a wrong PIN only to enter the loop. If the first check fails and the hook supplies a
  // PIN, the second check decides; without a hook, or with a null pin, kWrongPin is returned after
  // one check.
  unsigned rc = vyrc::kWrongPin;
  // Each round either ends the loop or needs a PIN the user entered, so the
  // user bounds it by cancelling the request.
  while (rc == vyrc::kWrongPin) {
    rc = checkPinInt(pin);
    if (rc == vyrc::kWrongPin && !VyX_GetDevPin(pin)) break;
  }
  return rc;
}

unsigned TVyXBaseDevStorage::getInfo(TVyXCFSDevInfo& info) {
  // An empty serial is taken to mean that the device is not open yet; only a device opened here is
  // closed again below.
  const bool openHere = descriptor_.serial[0] == '\0';
  unsigned rc = openHere ? open(nullptr) : 0;
  // Only a plain success fills the record: a warning leaves it untouched.
  if (rc == 0) {
    TCString serial(descriptor_.serial);
    serial.upper();
    strncpy(descriptor_.serial, serial.c_str(), sizeof descriptor_.serial - 1);
    info.mediaType = descriptor_.mediaType;
    strncpy(info.serial, descriptor_.serial, sizeof info.serial - 1);
    // strncpy writes no terminator when the source fills the space.
    info.serial[sizeof info.serial - 1] = '\0';
    strncpy(info.manufacturer, descriptor_.manufacturer, sizeof info.manufacturer - 1);
    info.manufacturer[sizeof info.manufacturer - 1] = '\0';
    info.flags = descriptor_.flags;
  }
  // Also reached when open failed, so a derived close must cope with a device that did not open.
  if (openHere) close();
  return rc;
}

bool TVyXBaseDevStorage::isDefPass(const char* pin) {
  return pin != nullptr && VyX_DefaultDevicePin().equals(pin);
}

// Prefix "ABC" and serial "12f" give "ABC12F"; with an empty serial the result is the prefix
// alone. The upper-case serial is also stored back in the descriptor.
TCString TVyXBaseDevStorage::getMediaIDStr() {
  TCString serial(descriptor_.serial);
  serial.upper();
  strncpy(descriptor_.serial, serial.c_str(), sizeof descriptor_.serial - 1);
  return TCString::format("%s%s", VyX_GetTokenPfx(static_cast<int>(descriptor_.mediaType), false), serial.c_str());
}

void VyX_SetDevPogress(TVyXDevProgressShow show, TVyXDevProgressHide hide, void* user) {
  DeviceHooks& h = hooks();
  // All three values change under one lock, so no reader pairs a new function with an old user
  // pointer.
  std::lock_guard<std::mutex> guard(h.lock);
  h.values.show = show;
  h.values.hide = hide;
  h.values.progressUser = user;
}

void VyX_SetGetDevPin(TVyXDevPinRequest request, void* user) {
  DeviceHooks& h = hooks();
  std::lock_guard<std::mutex> guard(h.lock);
  h.values.pinRequest = request;
  h.values.pinUser = user;
}

bool VyX_GetDevPin(char* pin) {
  const HookValues v = currentHooks();
  return v.pinRequest != nullptr && pin != nullptr && v.pinRequest(pin, v.pinUser);
}

void VyX_ShowDevProgress(const char* text) {
  const HookValues v = currentHooks();
  if (v.show != nullptr) v.show(text, v.progressUser);
}

void VyX_HideDevProgress() {
  const HookValues v = currentHooks();
  if (v.hide != nullptr) v.hide(v.progressUser);
}
