// The storage plug-in entry points the API library looks up by name for the
// kinds '#' (passive PKCS#11 media), '@' (active media) and '$' (HSM tokens).
#include "p11/cryptoki/p11_descriptor.h"
#include "p11/storage/p11_active_token.h"

extern "C" __attribute__((visibility("default"))) TVyXBaseDevStorage* _createDevice(const char* name, char kind) {
  try {
    P11InitializeByDefList();
    if (kind == '$') return new TCP11ActiveToken(name, kHsmMediaType);
    if (kind == '@') return new TCP11ActiveToken(name, 0);
    return new TCP11TokenStorage(name, 0);
  } catch (...) {
    return nullptr;
  }
}

extern "C" __attribute__((visibility("default"))) void _destroyDevice(TVyXBaseDevStorage* device) { delete device; }

extern "C" __attribute__((visibility("default"))) uint32_t _getOptions(char kind) {
  switch (kind) {
    case '$':
      return 13;
    case '@':
      return 5;
    default:
      return 1;
  }
}
