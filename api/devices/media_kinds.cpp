/*
 * Keeps the process-wide list of media kinds and answers look-ups by type or by token prefix.
 * Registration and look-ups share one lock, and a table installed at load time lets the core
 * library use the same look-ups.
 */
#include "api/devices/media_kinds.h"

#include <mutex>

#include "api/devices/device_api.h"
#include "core/csp_contract/csp_contract.h"
#include "rtl/collections.h"
#include "rtl/translate.h"

namespace {

// Kinds are only appended and live for the process, so pointers handed out stay valid.
struct Registry {
  std::mutex lock;
  TCCollection<TCMediaDescriptor> kinds{8, 8};
};

// Built on first use, so other static initialisers may register kinds whatever their order.
Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

// Only mediaType is unique in the list; when several kinds share a compatType, the first
// registered one is returned.
TCMediaDescriptor* mediaByType(int type, bool byCompatType) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (TCMediaDescriptor* d : r.kinds)
    if (static_cast<int>(byCompatType ? d->compatType : d->mediaType) == type) return d;
  return nullptr;
}

const char* tokenPfxOf(int type, bool byCompatType) {
  const TCMediaDescriptor* d = mediaByType(type, byCompatType);
  // The pointer refers to the registered kind's own text, so a registered prefix must not be
  // changed.
  return d != nullptr ? d->tokenPfx.c_str() : "";
}

int tokenTypeOf(const char* tokenName) {
  // Shorter names cannot hold a full three-character prefix and give type 0, as unknown ones do.
  if (tokenName == nullptr || TCString(tokenName).length() < 3) return 0;
  const TCMediaDescriptor* d = VyX_GetTMediaDescriptor(tokenName);
  return d != nullptr ? static_cast<int>(d->mediaType) : 0;
}

// The core library's look-ups of media kinds are answered from this registry;
// the version text from the device interface.
const TVyXApiServices kMediaServices{mediaByType, tokenPfxOf, tokenTypeOf, VyX_GetAPIVersionStrC};

[[maybe_unused]] const bool kInstalled = [] {
  setVyXApiServices(&kMediaServices);
  return true;
}();

}  // namespace

void registerMediaDescriptor(const TCMediaDescriptor& descriptor) {
  Registry& r = registry();
  // The duplicate check and the insertion stay under one lock, or two threads could both add the
  // same type.
  std::lock_guard<std::mutex> guard(r.lock);
  for (const TCMediaDescriptor* d : r.kinds)
    if (d->mediaType == descriptor.mediaType) return;
  r.kinds.insert(new TCMediaDescriptor(descriptor));
}

TCMediaDescriptor* VyX_GetTMediaDescriptor(const char* tokenName) {
  if (tokenName == nullptr) return nullptr;
  // "abc123" is looked up as "ABC", so a kind registered with a longer prefix is not found.
  TCString prefix = TCString(tokenName).left(3);
  prefix.upper();
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (TCMediaDescriptor* d : r.kinds)
    if (d->tokenPfx.equals(prefix.c_str())) return d;
  return nullptr;
}

TCString VyX_GetTMediaCaption(int type) {
  const TCMediaDescriptor* d = mediaByType(type, false);
  return d != nullptr ? d->caption : TCString(vlmTranslateString("Неизвестный тип устройства"));
}

int VyX_MediaKindsCount() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.kinds.getCount();
}
