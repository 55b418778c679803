// Owning pointers for the encryption keys the factory hands out.
#pragma once

#include <memory>

#include "cryptolib/front/asym_factory.h"

namespace cryptolib::test {

struct KeyDeleter {
  void operator()(IEPrivateKey* k) const { ReleaseKey(k); }
  void operator()(IEPublicKey* k) const { ReleaseKey(k); }
};
using PrivateKey = std::unique_ptr<IEPrivateKey, KeyDeleter>;
using PublicKey = std::unique_ptr<IEPublicKey, KeyDeleter>;

}  // namespace cryptolib::test
