// The Kalyna instances of the symmetric factory for one block/key size;
// included by the translation units that hold the instances.
#pragma once

#include "cryptolib/sym/factory/sym_factory_detail.h"
#include "cryptolib/sym/kalyna/kalyna_key_wrap.h"
#include "cryptolib/sym/kalyna/kalyna_key_wrap_padded.h"
#include "cryptolib/sym/kalyna/kalyna_mac.h"
#include "cryptolib/sym/kalyna/kalyna_modes.h"
#include "cryptolib/sym/kalyna/kalyna_xts.h"

namespace cryptolib::sym_factory_detail {

template <class C>
int32_t CreateKalynaOfSize(uint32_t code, ISymCipher** out) {
  switch (CodeFamily(code)) {
    case symcode::kModeEcb: return Make<T_ECB<C>>(code, out);
    case symcode::kModeOfb: return Make<T_OFB<C>>(code, out);
    case symcode::kModeCfb: return Make<T_CFB<C>>(code, out);
    // CBC in the MAC category is the standard's MAC.
    case symcode::kModeCbc:
      if (CodeCategory(code) == symcode::kCategoryMac) return Make<T_DSTU7624_MAC<C>>(code, out);
      return Make<T_CBC<C>>(code, out);
    case symcode::kModeCtr: return Make<T_DSTU7624_CTR<C>>(code, out);
    case symcode::kModeXts: return Make<T_DSTU7624_XTS<C>>(code, out);
    case symcode::kModeKeyWrap: return Make<T_DSTU7624_KW<C>>(code, out);
    case symcode::kModeKeyWrapPadded: return Make<T_DSTU7624_KW_P<C>>(code, out);
    default: return kNotAvailable;
  }
}

}  // namespace cryptolib::sym_factory_detail
