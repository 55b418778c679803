// The OpenSSL side and the object helpers of the named-curve key-agreement
// tests.
#include "tests/cryptolib/eckas_curves/named_curve_kas.h"
#include "tests/support/bn_hex.h"

namespace cryptolib::eckas::curves_test {

// Reverses the bytes and lets BeHex do the rest. The detour through a BIGNUM drops leading zero
// bytes, so two values compare as numbers even when their byte strings differ in width.
std::string LeHex(const Bytes& le) { return BeHex(Bytes(le.rbegin(), le.rend())); }

std::string BeHex(const Bytes& be) {
  Bn bn(BN_bin2bn(be.data(), static_cast<int>(be.size()), nullptr));
  return vytest::BnHex(bn.get());
}

Bytes OpensslPointBytes(const NamedCurve& c, const EC_KEY* key) {
  Bn x(BN_new()), y(BN_new());
  EXPECT_EQ(1, EC_POINT_get_affine_coordinates(EC_KEY_get0_group(key), EC_KEY_get0_public_key(key), x.get(),
                                               y.get(), nullptr));
  // Both coordinates are written at the full byte length of the curve, because OpensslPublic finds
  // the border between x and y by halving the string.
  Bytes xy = LeBytes(x.get(), ByteLength(c));
  const Bytes yb = LeBytes(y.get(), ByteLength(c));
  xy.insert(xy.end(), yb.begin(), yb.end());
  return xy;
}

EcKey OpensslPublic(const NamedCurve& c, const Bytes& xy) {
  const size_t L = xy.size() / 2;
  // Read backwards, x || y is y then x, each big-endian. With L = 2 the bytes x0 x1 y0 y1 reverse
  // to y1 y0 x1 x0: the last L give xb, the first L give yb.
  const Bytes xb(xy.rend() - static_cast<long>(L), xy.rend()), yb(xy.rbegin(), xy.rbegin() + static_cast<long>(L));
  Bn x(BN_bin2bn(xb.data(), static_cast<int>(L), nullptr)), y(BN_bin2bn(yb.data(), static_cast<int>(L), nullptr));
  EcKey key(EC_KEY_new_by_curve_name(c.nid));
  // OpenSSL checks the point here, so coordinates off the curve fail this expectation.
  EXPECT_EQ(1, EC_KEY_set_public_key_affine_coordinates(key.get(), x.get(), y.get()));
  return key;
}

void SetKey(IKASPrivateKey& kas, const NamedCurve& c, const EC_KEY* key) {
  const Bytes d = LeBytes(EC_KEY_get0_private_key(key), ByteLength(c));
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(kOk, kas.SetPrivateKey(d.data(), static_cast<uint32_t>(d.size()), 1));
}

Pub PeerKey(const IKASPrivateKey& owner, const Bytes& xy, uint8_t check) {
  IKASPublicKey* out = nullptr;
  EXPECT_EQ(kOk, owner.NewPublicKey(&out));
  Pub key(out);
  EXPECT_EQ(kOk, key->SetPublicKey(xy.data(), static_cast<uint32_t>(xy.size()), check, 0));
  return key;
}

void SetSwitch(IKASPrivateKey& kas, uint32_t option, uint32_t value) {
  // The option's value travels as the four bytes of the integer in host order.
  ASSERT_EQ(kOk, kas.SetParam(option, reinterpret_cast<const uint8_t*>(&value), 4, 0));
}

Bytes OpensslDerive(const EC_KEY* own, const EC_KEY* peer, bool cofactor) {
  struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  };
  std::unique_ptr<EVP_PKEY, Free> a(EVP_PKEY_new()), b(EVP_PKEY_new());
  // set1 takes its own reference to the key, so the caller still owns it after a and b are freed.
  // The cast is needed because that reference count changes.
  EVP_PKEY_set1_EC_KEY(a.get(), const_cast<EC_KEY*>(own));
  EVP_PKEY_set1_EC_KEY(b.get(), const_cast<EC_KEY*>(peer));
  return test::EvpDerive(a.get(), b.get(), cofactor);
}

}  // namespace cryptolib::eckas::curves_test
