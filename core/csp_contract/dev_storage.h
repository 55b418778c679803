// What the core library needs of the API library's device storage: the
// device object that a storage plug-in implements, and the look-ups that make
// and release device objects by container name. The API library installs
// the look-ups when it attaches; until then no name is a device name.
#pragma once

#include <cstdint>

#include "rtl/TCString.h"

// Device objects keep one container image of at most this many bytes.
inline constexpr unsigned kDevMaxObjectSize = 0xFFFF;
// A PIN buffer handed to open(): 63 characters and the terminator.
inline constexpr unsigned kDevPinBufferSize = 64;

class TVyXBaseDevStorage {
 public:
  virtual ~TVyXBaseDevStorage() = default;
  virtual void setName(const char* name) { name_ = name; }
  // The device may rewrite the PIN buffer it is given.
  virtual unsigned open(char* pin);
  virtual void close() {}
  virtual unsigned getObjectSize(unsigned short& size);
  virtual unsigned readObject(void* buffer, unsigned short size);
  virtual unsigned writeObject(const void* data, unsigned short size);
  virtual unsigned deleteObject();
  virtual unsigned cleanStorage();
  virtual unsigned changePin(const char* newPin);
  // The PIN equals the default device PIN.
  virtual bool isDefPass(const char* pin);
  virtual TCString getMediaIDStr() { return name_; }

 protected:
  TCString name_;
};

// The API library's device look-ups.
struct TVyXDevServices {
  // The device object for a name whose first character names a storage kind; null otherwise.
  TVyXBaseDevStorage* (*createDevice)(const char* name);
  void (*destroyDevice)(TVyXBaseDevStorage* device);
  // True when the first character names a registered storage kind.
  bool (*isDeviceName)(const char* name);
  void (*showProgress)(const char* text);
  void (*hideProgress)();
};
void setVyXDevServices(const TVyXDevServices* services);

TVyXBaseDevStorage* VyX_CreateDevice(const char* name);
// Closes the device, then hands it back to its plug-in.
void VyX_DestroyDevice(TVyXBaseDevStorage* device);
// True when the name is a plain file path (its first character names no storage kind).
bool VyX_IsFileContainer(const char* name);
void vy_ShowDevProgress(const char* text);
void vy_HideDevProgress();
