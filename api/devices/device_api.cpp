/*
 * Answers questions about devices and carries out work on them by container name. The first
 * character of a name selects the plug-in that makes the device; the functions reach it through
 * the core library, which calls back into the service table installed here when the library loads.
 * A device is held by a smart pointer for the length of one call, so early returns release it too.
 * Where a device has to be opened, that happens before its container is examined or its storage
 * erased. The flat functions with a leading underscore forward to their namesakes.
 */
#include "api/devices/device_api.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "api/devices/dev_storage.h"
#include "api/devices/storage_kinds.h"
#include "core/common/result_codes.h"
#include "core/common/token_result_codes.h"
#include "core/csp_contract/dev_storage.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/modules.h"
#include "rtl/TCStringList.h"

namespace {

// The device object of a container name; the device name is what follows the
// kind character and its separator.
TVyXDevStorageInterface* createDevice(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  TVyXCreateDevice create = nullptr;
  TVyXDestroyDevice destroy = nullptr;
  if (!VyX_StorageKindEntries(name[0], create, destroy) || create == nullptr) return nullptr;
  // "k:card" gives the plug-in "card" and 'k'; "k" and "k:" both give an empty device name. The
  // character at the separator's place is not examined.
  return create(strlen(name) < 2 ? "" : name + 2, name[0]);
}

// The core library closes the device before it comes here. Every device it
// hands back was made by createDevice, that is by a plug-in's _createDevice,
// which makes TVyXBaseDevStorage objects.
void destroyDevice(TVyXDevStorageInterface* device) {
  auto* made = static_cast<TVyXBaseDevStorage*>(device);
  TVyXCreateDevice create = nullptr;
  TVyXDestroyDevice destroy = nullptr;
  // The kind character kept in the device leads back to the plug-in that made it, so a plug-in's
  // devices must report the character they were created with.
  if (VyX_StorageKindEntries(made->devChar(), create, destroy) && destroy != nullptr) {
    destroy(made);
    return;
  }
  // Only its own plug-in may free the object: better kept than freed wrongly.
  VY_HLogFmtText(vyrc::kUnsupportedDevice, "Device of unknown storage kind '%c' not released", made->devChar());
}

bool isDeviceName(const char* name) { return !VyX_IsFileContainerC(name); }

const TVyXDevServices kDeviceServices{createDevice, destroyDevice, isDeviceName, VyX_ShowDevProgress,
                                      VyX_HideDevProgress};

// Runs during static initialisation. The core library receives the table's address, so the table
// must have static lifetime.
[[maybe_unused]] const bool kDeviceServicesInstalled = [] {
  setVyXDevServices(&kDeviceServices);
  return true;
}();

// The device of a name, released through the core library on every path.
struct DeviceDeleter {
  // unique_ptr does not call the deleter for null, so a device that could not be made needs no
  // special case.
  void operator()(TVyXDevStorageInterface* device) const { VyX_DestroyDevice(device); }
};
using DevicePtr = std::unique_ptr<TVyXDevStorageInterface, DeviceDeleter>;

DevicePtr makeDevice(const char* name) { return DevicePtr(VyX_CreateDevice(name)); }

// Copies text into an in/out-length buffer: the needed length (with the
// zero) is always reported; 0xC0800006 when the buffer is too small.
uint32_t copyOut(const TCString& text, char* out, uint32_t* outLength) {
  // With neither pointer the caller does not want the text; a buffer without a length cannot be
  // checked for room.
  if (outLength == nullptr) return out == nullptr ? 0 : vyrc::kParameterMissing;
  const uint32_t needed = static_cast<uint32_t>(text.length()) + 1;
  // Read before the next line overwrites it. For "ab" in a buffer of 2, the caller gets
  // kBufferTooSmall and the length 3, and the buffer stays as it was.
  const uint32_t room = *outLength;
  *outLength = needed;
  if (out == nullptr) return 0;
  if (room < needed) return vyrc::kBufferTooSmall;
  memcpy(out, text.c_str(), needed);
  return 0;
}

}  // namespace

int VyX_GetDevicesList(const char* name, TCStringList& list, unsigned flags) {
  list.clear();
  DevicePtr device = makeDevice(name);
  if (device == nullptr) return 0;
  device->getDevicesList(list, flags);
  // The items' objects belong to the device, which goes on return: no
  // caller may find them still set.
  for (int i = 0; i < list.getCount(); ++i) list.setObject(i, nullptr);
  return list.getCount();
}

uint32_t VyX_GetDeviceInfo(const char* name, TVyXDeviceDescriptor& descriptor) {
  DevicePtr device = makeDevice(name);
  if (device == nullptr) return vyrc::kUnknownDevice;
  const uint32_t rc = device->open(nullptr);
  // After a failed open the flag keeps its earlier value, since nothing was learned about the
  // container.
  if (!vyIsError(rc)) {
    if (device->existsObject())
      descriptor.flags |= kDevFlagObjectExists;
    else
      descriptor.flags &= ~kDevFlagObjectExists;
  }
  return rc;
}

// Reduces the result code to yes or no; a caller that needs the reason uses VyX_FileExistsEx.
bool VyX_FileExists(const char* name) { return !vyIsError(VyX_FileExistsEx(name, nullptr, nullptr, nullptr)); }
bool _VyX_FileExists(const char* name) { return VyX_FileExists(name); }

uint32_t VyX_FileExistsEx(const char* name, const char* pin, char* out, uint32_t* outLength) {
  DevicePtr device = makeDevice(name);
  if (device == nullptr) return vyrc::kUnsupportedDevice;
  // open takes a writable PIN, which a PIN check may overwrite with a newly entered one, so the
  // caller's constant text is copied.
  TVyXPinBuffer buffer(pin);
  const uint32_t rc = device->open(buffer.pin());
  if (vyIsError(rc)) return rc;
  const bool exists = device->existsObject();
  // The identifier is copied before existence is reported, so the caller receives it even with
  // kKeyMissing. A copying failure takes precedence over both outcomes.
  const uint32_t copied = out != nullptr || outLength != nullptr ? copyOut(device->getMediaIDStr(), out, outLength) : 0;
  if (copied != 0) return copied;
  // rc rather than 0, so that a code of open that is not an error still reaches the caller.
  return exists ? rc : vyrc::kKeyMissing;
}

uint32_t _VyX_FileExistsEx(const char* name, const char* pin, char* out, uint32_t* outLength) {
  return VyX_FileExistsEx(name, pin, out, outLength);
}

uint32_t VyX_CleanStorage(const char* name, const char* pin) {
  DevicePtr device = makeDevice(name);
  if (device == nullptr) return vyrc::kUnsupportedDevice;
  TVyXPinBuffer buffer(pin);
  uint32_t rc = device->open(buffer.pin());
  // Nothing is erased unless the device opened; from then on the result of the erasing is the one
  // returned.
  if (!vyIsError(rc)) rc = device->cleanStorage();
  return rc;
}

uint32_t _VyX_CleanStorage(const char* name, const char* pin) { return VyX_CleanStorage(name, pin); }

uint32_t VyX_GetDeviceInfo(const char* name, char* out, uint32_t* outLength) {
  DevicePtr device = makeDevice(name);
  // Answers kUnsupportedDevice here, while the overload that fills a descriptor answers
  // kUnknownDevice.
  if (device == nullptr) return vyrc::kUnsupportedDevice;
  return copyOut(device->getMediaIDStr(), out, outLength);
}

uint32_t _VyX_GetDeviceInfo(const char* name, char* out, uint32_t* outLength) {
  return VyX_GetDeviceInfo(name, out, outLength);
}

uint32_t VyX_GetNearestConnected(const char* name, char* out, uint32_t size) {
  TCStringList list;
  const int count = VyX_GetDevicesList(name, list, 0);
  // The number of media is judged before the buffer, so these two codes are returned even when out
  // is null.
  if (count == 0) return p11rc::kMediaNotConnected;
  if (count > 1) return p11rc::kMoreThanOneMedium;
  if (out == nullptr || size == 0) return vyrc::kBufferTooSmall;
  const char* text = list.textAt(0);
  // Leaves one byte for the zero: with size 5, "k:card" is stored as "k:ca" and the result is
  // still 0.
  const size_t n = strnlen(text, size - 1);
  memcpy(out, text, n);
  out[n] = '\0';
  return 0;
}

uint32_t _VyX_GetNearestConnected(const char* name, char* out, uint32_t size) {
  return VyX_GetNearestConnected(name, out, size);
}

uint32_t VyX_TKN_ListTokens(TVyXTokenNameCallback callback, void* user, char devChar) {
  const char name[3] = {devChar, ':', '\0'};
  TCStringList list;
  // The listing device is already released when this returns and the list holds only names, so a
  // callback may work with devices itself.
  VyX_GetDevicesList(name, list, 0);
  // The first non-zero answer of the callback ends the walk. An empty list or a null callback
  // gives 0.
  for (int i = 0; i < list.getCount(); ++i)
    if (callback != nullptr && callback(list.textAt(i), user) != 0) return vyrc::kCancelled;
  return 0;
}

uint32_t _VyX_TKN_ListTokens(TVyXTokenNameCallback callback, void* user, char devChar) {
  return VyX_TKN_ListTokens(callback, user, devChar);
}

// Turns the existence check round: a missing container is the good case and gives 0, a found one
// gives kNextKeyExists, and other errors pass through.
uint32_t VyX_TKN_AlreadyHaseKeys(const char* name, const char* pin) {
  const uint32_t rc = VyX_FileExistsEx(name, pin, nullptr, nullptr);
  if (rc == vyrc::kKeyMissing) return 0;
  return vyIsError(rc) ? rc : vyrc::kNextKeyExists;
}

uint32_t _VyX_TKN_AlreadyHaseKeys(const char* name, const char* pin) { return VyX_TKN_AlreadyHaseKeys(name, pin); }
uint32_t VyX_TKN_CleanStorage(const char* name, const char* pin) { return VyX_CleanStorage(name, pin); }
uint32_t _VyX_TKN_CleanStorage(const char* name, const char* pin) { return VyX_CleanStorage(name, pin); }

const char* VyX_GetAPIVersionStrC() {
  static std::mutex lock;
  static std::string text;
  // Covers both the test and the filling, so concurrent first calls cannot write the text at the
  // same time.
  std::lock_guard<std::mutex> guard(lock);
  if (text.empty()) {
    // The address of a function in this library selects the library's own file, not that of the
    // host program.
    TCModuleVersionInfo v;
    if (getFileVerInfo(getModuleFileName(reinterpret_cast<const void*>(&createDevice)).c_str(), v))
      text = TCString::format("VyX509API v%u.%u.%u.%u", unsigned(v.major), unsigned(v.minor), unsigned(v.release),
                              unsigned(v.build))
                 .str();
  }
  // Once filled the text never changes, so the pointer stays valid.
  return text.empty() ? "" : text.c_str();
}

const char* _VyX_GetAPIVersionStr() { return VyX_GetAPIVersionStrC(); }
