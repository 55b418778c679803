/*
 * Supplies the curve table, signers and byte-order conversions that the signature tests run on. A
 * curve row leads MakeSigner either to the factory that works by code or, through ExplicitParams,
 * to a parameter object filled with values read from OpenSSL. Hex, digests and signature halves
 * are big-endian here, while the key objects take digests and coordinates little-endian, so
 * SignBe, VerifyBe and PublicXyBe reverse at that border and FitBe sets the lengths. Signers,
 * public keys and parameter objects come back as raw pointers that the caller must Release.
 */
#include "ecdsa_test_util.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "cryptolib/front/asym_dispatch.h"
#include "tests/cryptolib/ecparams/openssl_curve.h"
#include "tests/support/hex.h"
#include "tests/support/vector_file.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

// Lowest byte first; the cast to unsigned makes a negative value shift as its two's complement, so
// -3 becomes FD FF FF FF.
std::string Word(int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
  return bytes;
}

// The small a of a curve's parameter object: 0 or 1 over GF(2^m), -3 for
// a = p - 3, else a itself.
int32_t SmallA(const OsslCurve& c) {
  // An empty string counts as 0, and anything of at most two hex digits is small enough to be read
  // directly.
  if (c.binary || c.a.size() <= 2) return static_cast<int32_t>(std::stoul(c.a.empty() ? "0" : c.a, nullptr, 16));
  BIGNUM *p = nullptr, *a = nullptr;
  // BN_hex2bn allocates a number when the pointer is null, hence the two frees below.
  BN_hex2bn(&p, c.p.c_str());
  BN_hex2bn(&a, c.a.c_str());
  // Adding 3 and comparing with p needs no modular arithmetic: a = p - 3 becomes exactly p.
  BN_add_word(a, 3);
  const bool minusThree = BN_cmp(a, p) == 0;
  BN_free(p);
  BN_free(a);
  return minusThree ? -3 : 0;
}

}  // namespace

const std::vector<EcdsaCurve>& EcdsaCurves() {
  // Columns follow EcdsaCurve. The secp224k1 row has 225 bits but size 224, because its order is
  // one bit longer than its field; key buffers sized from bits therefore get 29 bytes, not 28.
  static const std::vector<EcdsaCurve> curves = {
      {"P-192", "prime192v1", 192, 20, 192, true, true},
      {"P-224", "secp224r1", 224, 20, 224, true, true},
      {"P-256", "prime256v1", 256, 20, 256, true, true},
      {"P-384", "secp384r1", 384, 20, 384, true, true},
      {"P-521", "secp521r1", 521, 20, 521, true, true},
      {"B-163", "sect163r2", 163, 19, 163, true, false},
      {"B-233", "sect233r1", 233, 19, 233, true, false},
      {"B-283", "sect283r1", 283, 19, 283, true, false},
      {"B-409", "sect409r1", 409, 19, 409, true, false},
      {"B-571", "sect571r1", 571, 19, 571, true, false},
      {"K-163", "sect163k1", 163, 19, 163, false, false},
      {"K-233", "sect233k1", 233, 19, 233, false, false},
      {"K-283", "sect283k1", 283, 19, 283, false, false},
      {"K-409", "sect409k1", 409, 19, 409, false, false},
      {"K-571", "sect571k1", 571, 19, 571, false, false},
      {"secp192k1", "secp192k1", 192, 39, 192, true, false},
      {"secp224k1", "secp224k1", 225, 39, 224, true, false},
      {"K-256", "secp256k1", 256, 39, 256, true, false},
      {"brainpoolP160r1", "brainpoolP160r1", 160, 38, 160, true, true},
      {"brainpoolP192r1", "brainpoolP192r1", 192, 38, 192, true, true},
      {"brainpoolP224r1", "brainpoolP224r1", 224, 38, 224, true, true},
      {"brainpoolP256r1", "brainpoolP256r1", 256, 38, 256, true, true},
      {"brainpoolP320r1", "brainpoolP320r1", 320, 38, 320, true, true},
      {"brainpoolP384r1", "brainpoolP384r1", 384, 38, 384, true, true},
      {"brainpoolP512r1", "brainpoolP512r1", 512, 38, 512, true, true},
      {"brainpoolP160t1", "brainpoolP160t1", 160, 21, 160, true, true},
      {"brainpoolP192t1", "brainpoolP192t1", 192, 21, 192, true, true},
      {"brainpoolP224t1", "brainpoolP224t1", 224, 21, 224, true, true},
      {"brainpoolP256t1", "brainpoolP256t1", 256, 21, 256, true, true},
      {"brainpoolP320t1", "brainpoolP320t1", 320, 21, 320, true, true},
      {"brainpoolP384t1", "brainpoolP384t1", 384, 21, 384, true, true},
      {"brainpoolP512t1", "brainpoolP512t1", 512, 21, 512, true, true},
  };
  return curves;
}

// An unknown name throws, so the reference returned is to a row of the static table and stays
// valid for the whole run.
const EcdsaCurve& EcdsaCurveNamed(const std::string& nist) {
  for (const auto& c : EcdsaCurves())
    if (c.nist == nist) return c;
  throw std::runtime_error("no curve " + nist);
}

ICommonSystemParams* ExplicitParams(const EcdsaCurve& curve, uint32_t family) {
  // The command runs once a curve.
  static std::map<std::string, OsslCurve> read;
  auto found = read.find(curve.openssl);
  // The result is stored whether or not it has a group, so a curve that could not be read is not
  // tried again and gives null each time.
  if (found == read.end()) found = read.emplace(curve.openssl, OsslExplicitCurve(OBJ_sn2nid(curve.openssl.c_str()))).first;
  const OsslCurve& c = found->second;
  if (c.group == nullptr) return nullptr;
  ICommonSystemParams* params = nullptr;
  if (CreateCommonSystemParams(SignatureCode(family, kEcdsa), curve.size, &params) != 0) return nullptr;
  const size_t L = ByteLength(curve.bits);
  // The family decides how a and b are passed. Families 26 and 38 take a as a full-length number,
  // the others as one 4-byte word.
  const bool r1 = family == 26 || family == 38, k1 = family == 39 || family == 40;
  std::string a = r1 ? HexToLittleEndian(c.a) : Word(SmallA(c));
  // Families 39 and 40 get b in the slot of a, as one word, and kParamB is left empty so that the
  // loop below skips it. For secp256k1, b = 7 gives 07 00 00 00.
  if (k1) a = Word(static_cast<int32_t>(std::stoul(c.b, nullptr, 16)));
  // Each coordinate is converted at L bytes because the point is one string with y starting at
  // offset L; a short x would shift y.
  const std::string g = HexToLittleEndian(c.gx, L) + HexToLittleEndian(c.gy, L);
  const std::pair<uint32_t, std::string> values[] = {{kParamField, HexToLittleEndian(c.p)},
                                                    {kParamOrder, HexToLittleEndian(c.n)},
                                                    {kParamCofactor, Word(static_cast<int32_t>(c.h))},
                                                    {kParamA, a},
                                                    {kParamB, k1 ? std::string() : HexToLittleEndian(c.b)}};
  // A refused value marks the running test as failed but does not stop the loop, and the object is
  // still returned.
  for (const auto& [index, value] : values)
    if (!value.empty() && params->SetParam(index, value.data(), static_cast<uint32_t>(value.size()), kLittleEndian) != 0)
      ADD_FAILURE() << curve.nist << " parameter " << index;
  if (params->SetParam(kParamBasePoint, g.data(), static_cast<uint32_t>(g.size()), kPointLittleEndian + kPointXY) != 0)
    ADD_FAILURE() << curve.nist << " base point";
  return params;
}

IDSPrivateKey* MakeSigner(const EcdsaCurve& curve, IRNG* rng, uint32_t scheme) {
  IDSPrivateKey* signer = nullptr;
  const uint32_t code = SignatureCode(curve.family, scheme);
  if (curve.named) {
    EXPECT_EQ(0, CreateSignature(code, rng, curve.size, 0, 0, &signer)) << curve.nist;
    return signer;
  }
  ICommonSystemParams* params = ExplicitParams(curve, curve.family);
  if (params == nullptr) return nullptr;
  EXPECT_EQ(0, CreateSignatureFromCommon(code, rng, params, &signer)) << curve.nist;
  // This drops only the reference held here; the signer goes on being used after it.
  params->Release();
  return signer;
}

// Only zero bytes are dropped, so a number that does not fit comes back longer than length: 01 00
// 02 at length 2 stays three bytes, while 00 00 05 becomes 00 05. Length 0 strips all leading
// zeros.
Bytes FitBe(Bytes be, size_t length) {
  while (be.size() > length && be.front() == 0) be.erase(be.begin());
  // The min keeps the unsigned subtraction from wrapping when be is still longer than length.
  Bytes out(length - std::min(length, be.size()), 0);
  out.insert(out.end(), be.begin(), be.end());
  return out;
}

Bytes HexBe(const std::string& hex, size_t length) {
  // An odd number of digits gets a zero in front, so abc is read as 0a bc.
  return FitBe(vytest::Hex(hex.size() % 2 ? "0" + hex : hex), length);
}

std::string HexOf(const Bytes& be) { return be.empty() ? "0" : vytest::ToHexLower(be); }

Bytes Reversed(const Bytes& b) { return Bytes(b.rbegin(), b.rend()); }

Bytes RandomBytes(size_t n) {
  Bytes b(n);
  // One draw is used for each byte, so n also sets how far the shared stream moves on for later
  // callers.
  for (auto& x : b) x = static_cast<uint8_t>(vytest::NextRandom());
  return b;
}

Bytes Digest(const std::string& mdName, const Bytes& msg) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  const EVP_MD* md = EVP_get_digestbyname(mdName.c_str());
  if (md == nullptr || EVP_Digest(msg.data(), msg.size(), out.data(), &length, md, nullptr) != 1)
    throw std::runtime_error("no digest " + mdName);
  out.resize(length);
  return out;
}

// Signs the reversed digest, then cuts the encoded value in the middle. r and s are left alone
// unless Sign succeeds.
int32_t SignBe(IDSPrivateKey& signer, const Bytes& hashBe, Bytes& r, Bytes& s) {
  ISignature* sig = nullptr;
  if (signer.CreateSignature(&sig) != kOk) return kNotCreated;
  const Bytes hash = Reversed(hashBe);
  // An empty vector may have a null data(), so an empty digest is passed as a valid pointer with
  // length 0.
  int32_t status = signer.Sign(hash.empty() ? reinterpret_cast<const uint8_t*>("") : hash.data(),
                               static_cast<uint32_t>(hash.size()), sig);
  if (status == kOk) {
    Bytes both(sig->GetEncodedSize());
    uint32_t length = static_cast<uint32_t>(both.size());
    status = sig->GetEncoded(both.data(), &length, 0, 1);
    both.resize(length);
    // The halves have the encoding's own length, which need not be L; FitBe pads or strips them to
    // the key's byte length.
    const size_t L = ByteLength(signer.GetKeyBits());
    r = FitBe(Bytes(both.begin(), both.begin() + length / 2), L);
    s = FitBe(Bytes(both.begin() + length / 2, both.end()), L);
  }
  sig->Release();
  return status;
}

// The status may come from SetEncoded or from Verify; a refused encoding is returned without
// verifying.
int32_t VerifyBe(const IDSPublicKey& verifier, const Bytes& hashBe, const Bytes& r, const Bytes& s) {
  ISignature* sig = nullptr;
  if (verifier.CreateSignature(&sig) != kOk) return kNotCreated;
  // The signature object itself gives the length of a half. A number too large for it stays longer
  // after FitBe, so the joined string has a length that SetEncoded can refuse.
  const size_t half = sig->GetEncodedSize() / 2;
  Bytes both = FitBe(r, half);
  const Bytes sHalf = FitBe(s, half);
  both.insert(both.end(), sHalf.begin(), sHalf.end());
  int32_t status = sig->SetEncoded(both.data(), static_cast<uint32_t>(both.size()), 0, 1);
  const Bytes hash = Reversed(hashBe);
  if (status == kOk)
    status = verifier.Verify(hash.empty() ? reinterpret_cast<const uint8_t*>("") : hash.data(),
                             static_cast<uint32_t>(hash.size()), sig);
  sig->Release();
  return status;
}

IDSPublicKey* PublicOf(const IDSPrivateKey& signer) {
  IDSPublicKey* pub = nullptr;
  EXPECT_EQ(kOk, signer.GetPublicKey(&pub));
  return pub;
}

Bytes PublicXyBe(const IDSPublicKey& pub, size_t L) {
  Bytes xy(2 * L);
  uint32_t length = static_cast<uint32_t>(xy.size());
  EXPECT_EQ(kOk, pub.GetPublicKey(xy.data(), &length, 0));
  // Each coordinate is reversed by itself; reversing the whole string would also swap x and y.
  Bytes out = Reversed(Bytes(xy.begin(), xy.begin() + L));
  const Bytes y = Reversed(Bytes(xy.begin() + L, xy.end()));
  out.insert(out.end(), y.begin(), y.end());
  return out;
}

int32_t LoadedRng::GenerateRandom(void* out, uint32_t length) {
  if (out == nullptr || length == 0) return kNullPointer;
  // pos_ does not pass the size, so the subtraction cannot wrap as pos_ + length might. A request
  // is served whole or not at all: with 12 bytes left, asking for 16 fails and leaves those 12 in
  // place.
  if (length > bytes_.size() - pos_) return kNotReady;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), length, static_cast<uint8_t*>(out));
  pos_ += length;
  return kOk;
}

}  // namespace cryptolib::test
