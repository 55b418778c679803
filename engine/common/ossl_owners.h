// Owning pointers to OpenSSL's numbers, groups and points, each released by
// its own free function.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <memory>

namespace velmar::owners {

template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Bn = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;
using BnCtx = std::unique_ptr<BN_CTX, Freer<BN_CTX, BN_CTX_free>>;
using Group = std::unique_ptr<EC_GROUP, Freer<EC_GROUP, EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Freer<EC_POINT, EC_POINT_free>>;

}  // namespace velmar::owners
