// EC-GDSA both ways against a model written from BSI TR-03111
// (ecgdsa_model.py): for random keys, nonces and hash values shorter and
// longer than the order, on the prime curves through the named factories
// and on binary curves through explicit parameters (families 19 and 24),
// the model and we derive the same public key d^-1 G and, with the same
// nonce replayed, the same signature; the model accepts ours and we accept
// the model's (and refuse it once changed).
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/objects.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "ecdsa_test_util.h"
#include "tests/cryptolib/ecparams/openssl_curve.h"
#include "tests/support/oracle.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

// A random number in [1, n - 1], big-endian in L bytes.
Bytes RandomBelow(const std::string& nHex, size_t L) {
  BIGNUM *n = nullptr, *v = BN_new();
  BN_hex2bn(&n, nHex.c_str());
  const Bytes raw = RandomBytes(L + 8);
  BN_CTX* ctx = BN_CTX_new();
  BN_bin2bn(raw.data(), static_cast<int>(raw.size()), v);
  BN_mod(v, v, n, ctx);
  if (BN_is_zero(v)) BN_one(v);
  Bytes out(L);
  BN_bn2binpad(v, out.data(), static_cast<int>(L));
  BN_CTX_free(ctx);
  BN_free(v);
  BN_free(n);
  return out;
}

// The model's answers, one line a case; empty when it could not run.
std::vector<std::string> RunModel(const std::vector<std::string>& cases) {
  char path[] = "/tmp/vy-ecgdsa-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  {
    std::ofstream file(path);
    for (const auto& line : cases) file << line << '\n';
  }
  const std::string command =
      std::string("python3 '" VY_SOURCE_DIR "/tests/cryptolib/ecsig/ecgdsa_model.py' < ") + path;
  std::vector<std::string> answers;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[2048];
    while (fgets(buffer, sizeof buffer, out) != nullptr) answers.emplace_back(buffer);
    if (pclose(out) != 0) answers.clear();
  }
  std::remove(path);
  return answers;
}

struct GdsaCase {
  const char* curve;
  uint32_t family;  // 0: the named factory; otherwise explicit parameters of that family
  size_t hashLength;
};

// One case under way: what we made, kept for the model's answer.
struct Pending {
  std::string what;
  size_t L;
  Bytes hash, q, r, s;
  IDSPublicKey* pub;
};

IDSPrivateKey* GdsaSigner(const EcdsaCurve& curve, uint32_t family, IRNG* rng) {
  IDSPrivateKey* signer = nullptr;
  if (family == 0) {
    EXPECT_EQ(0, CreateSignature(SignatureCode(curve.family, kEcgdsa), rng, curve.size, 0, 0, &signer));
    return signer;
  }
  ICommonSystemParams* params = ExplicitParams(curve, family);
  if (params == nullptr) return nullptr;
  EXPECT_EQ(0, CreateSignatureFromCommon(SignatureCode(family, kEcgdsa), rng, params, &signer));
  params->Release();
  return signer;
}

TEST(EcgdsaModel, KeysAndSignaturesBothWays) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);  // the binary curves' explicit parameters
  const GdsaCase cases[] = {
      {"P-192", 0, 20},           {"P-224", 0, 64},           {"P-256", 0, 32},
      {"P-256", 0, 64},           {"P-384", 0, 48},           {"P-521", 0, 64},
      {"P-521", 0, 20},           {"brainpoolP160r1", 0, 32}, {"brainpoolP192r1", 0, 28},
      {"brainpoolP224r1", 0, 20}, {"brainpoolP256r1", 0, 32}, {"brainpoolP320r1", 0, 48},
      {"brainpoolP384r1", 0, 64}, {"brainpoolP512r1", 0, 64}, {"brainpoolP160t1", 0, 20},
      {"brainpoolP256t1", 0, 48}, {"brainpoolP384t1", 0, 32}, {"brainpoolP512t1", 0, 64},
      {"B-163", 24, 48},          {"B-163", 19, 64},          {"K-233", 24, 32},
      {"B-283", 19, 48},
  };
  LoadedRng k;
  std::vector<std::string> lines;
  std::vector<Pending> pending;
  for (const GdsaCase& c : cases) {
    const EcdsaCurve& curve = EcdsaCurveNamed(c.curve);
    const std::string what = std::string(c.curve) + " family " + std::to_string(c.family) + " hash " +
                             std::to_string(c.hashLength);
    SCOPED_TRACE(what);
    const OsslCurve model = OsslNamedCurve(OBJ_sn2nid(curve.openssl.c_str()));
    ASSERT_NE(nullptr, model.group);
    const size_t L = ByteLength(curve.bits);
    IDSPrivateKey* signer = GdsaSigner(curve, c.family, &k);
    ASSERT_NE(nullptr, signer);
    const Bytes d = RandomBelow(model.n, L), nonce = RandomBelow(model.n, L), other = RandomBelow(model.n, L);
    ASSERT_EQ(kOk, signer->SetPrivateKey(Reversed(d).data(), static_cast<uint32_t>(L), 1, 0));
    Pending p{what, L, RandomBytes(c.hashLength), {}, {}, {}, PublicOf(*signer)};
    ASSERT_NE(nullptr, p.pub);
    p.q = PublicXyBe(*p.pub, L);
    k.Load(Reversed(nonce));
    ASSERT_EQ(kOk, SignBe(*signer, p.hash, p.r, p.s));
    signer->Release();
    std::ostringstream line;
    line << (model.binary ? "b " : "p ") << model.p << ' ' << model.a << ' ' << model.b << ' ' << model.n << ' '
         << model.gx << ' ' << model.gy << ' ' << HexOf(d) << ' ' << HexOf(nonce) << ' ' << HexOf(p.hash) << ' '
         << HexOf(p.r) << ' ' << HexOf(p.s) << ' ' << HexOf(other);
    lines.push_back(line.str());
    pending.push_back(std::move(p));
  }
  const std::vector<std::string> answers = RunModel(lines);
  ASSERT_EQ(pending.size(), answers.size()) << "the model did not run";
  for (size_t i = 0; i < pending.size(); ++i) {
    const Pending& p = pending[i];
    SCOPED_TRACE(p.what);
    std::istringstream in(answers[i]);
    std::string qx, qy, r, s, r2, s2;
    int ok = 0;
    in >> qx >> qy >> r >> s >> ok >> r2 >> s2;
    Bytes q = HexBe(qx, p.L);
    const Bytes y = HexBe(qy, p.L);
    q.insert(q.end(), y.begin(), y.end());
    EXPECT_EQ(q, p.q);
    EXPECT_EQ(HexBe(r, p.L), p.r);
    EXPECT_EQ(HexBe(s, p.L), p.s);
    EXPECT_EQ(1, ok);
    EXPECT_EQ(kOk, VerifyBe(*p.pub, p.hash, HexBe(r2, p.L), HexBe(s2, p.L)));
    Bytes changed = p.hash;
    changed[0] ^= 0x80;  // the top bit always enters e
    EXPECT_EQ(kCheckFailed, VerifyBe(*p.pub, changed, HexBe(r2, p.L), HexBe(s2, p.L)));
    EXPECT_EQ(kCheckFailed, VerifyBe(*p.pub, p.hash, HexBe(s2, p.L), HexBe(r2, p.L)));
  }
  for (Pending& p : pending) p.pub->Release();
}

}  // namespace
}  // namespace cryptolib::test
