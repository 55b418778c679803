/*
 * Forwards device creation, release, name tests and progress display to one process-wide table of
 * callbacks, with a fallback for each call while the table or its callback is null. The table is
 * kept by pointer and not copied, so it must outlive its use.
 */
#include "core/csp_contract/dev_storage.h"

#include <atomic>

namespace {
std::atomic<const TVyXDevServices*> g_devServices{nullptr};
}  // namespace

void setVyXDevServices(const TVyXDevServices* services) { g_devServices = services; }

TVyXDevStorageInterface* VyX_CreateDevice(const char* name) {
  // The pointer is loaded once, so the null tests and the call see the same table even if another
  // is installed meanwhile.
  const TVyXDevServices* s = g_devServices;
  if (name == nullptr || *name == '\0' || s == nullptr || s->createDevice == nullptr) return nullptr;
  return s->createDevice(name);
}

void VyX_DestroyDevice(TVyXDevStorageInterface* device) {
  if (device == nullptr) return;
  device->close();
  const TVyXDevServices* s = g_devServices;
  if (s != nullptr && s->destroyDevice != nullptr)
    s->destroyDevice(device);
  else
    delete device;
}

bool VyX_IsFileContainer(const char* name) {
  const TVyXDevServices* s = g_devServices;
  if (name == nullptr || s == nullptr || s->isDeviceName == nullptr) return true;
  return !s->isDeviceName(name);
}

void vy_ShowDevProgress(const char* text) {
  const TVyXDevServices* s = g_devServices;
  if (s != nullptr && s->showProgress != nullptr) s->showProgress(text);
}

void vy_HideDevProgress() {
  const TVyXDevServices* s = g_devServices;
  if (s != nullptr && s->hideProgress != nullptr) s->hideProgress();
}
