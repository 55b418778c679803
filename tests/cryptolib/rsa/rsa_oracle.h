// OpenSSL and python3 as the oracles of the RSA tests: keys made by
// `openssl genpkey`, raw RSA by `openssl pkeyutl` without padding and by
// Python's pow, key checks by EVP_PKEY_private_check and pairwise_check.
// Numbers are big-endian for the oracles and little-endian for the library.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cryptolib/rsa/rsa_numbers.h"
#include "tests/support/bn_hex.h"
#include "tests/support/file_contents.h"

namespace cryptolib::test {

using Bytes = std::vector<uint8_t>;
using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

inline BnPtr NewBn() { return BnPtr(BN_new(), &BN_free); }

// Little-endian bytes of a number, `width` bytes, and back.
inline Bytes BnToLe(const BIGNUM* bn, size_t width) {
  Bytes out(width);
  EXPECT_EQ(BN_bn2lebinpad(bn, out.data(), static_cast<int>(width)), static_cast<int>(width));
  return out;
}
inline BnPtr LeToBn(const Bytes& le) {
  return BnPtr(BN_lebin2bn(le.data(), static_cast<int>(le.size()), nullptr), &BN_free);
}

// A number in a register of the library and back, all of its words.
template <int M>
TBigReg<M> RegOf(const BIGNUM* bn) {
  TBigReg<M> r;
  const Bytes le = BnToLe(bn, TBigNum<M>::kValueWords * 4);
  LoadBytes(r, le.data(), le.size());
  return r;
}
template <int M>
BnPtr BnOf(const TBigReg<M>& r) {
  Bytes le(TBigNum<M>::kWords * 4);
  for (size_t i = 0; i < le.size(); ++i) le[i] = static_cast<uint8_t>(r.w[i / 4] >> (8 * (i % 4)));
  return LeToBn(le);
}

// λ = lcm(p - 1, q - 1).
inline BnPtr Lcm(const BIGNUM* p, const BIGNUM* q, BN_CTX* ctx) {
  BnPtr p1 = NewBn(), q1 = NewBn(), g = NewBn(), product = NewBn(), lambda = NewBn();
  BN_sub(p1.get(), p, BN_value_one());
  BN_sub(q1.get(), q, BN_value_one());
  BN_gcd(g.get(), p1.get(), q1.get(), ctx);
  BN_mul(product.get(), p1.get(), q1.get(), ctx);
  BN_div(lambda.get(), nullptr, product.get(), g.get(), ctx);
  return lambda;
}

// A folder of its own under the test's temporary folder, removed at exit.
inline std::string ScratchDir() {
  static const std::string dir = [] {
    std::string base = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vy_rsa_XXXXXX";
    char* made = mkdtemp(base.data());
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

// Runs a shell command; its standard output, and its exit status in *status.
inline std::string RunCapture(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

inline void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// An RSA key from `openssl genpkey`, with its components as numbers.
struct OracleKey {
  int bits = 0;
  std::string pemPath;
  std::map<std::string, std::shared_ptr<BIGNUM>> parts;  // n e d p q dP dQ qInv
  const BIGNUM* operator[](const std::string& name) const { return parts.at(name).get(); }
};

inline std::shared_ptr<BIGNUM> GetBnParam(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &bn), 1) << name;
  return std::shared_ptr<BIGNUM>(bn, &BN_free);
}

// Makes the key file `path` by `openssl genpkey`. A test program of the
// build tree takes the key of a size from the tree's key pool, made there
// once (the larger sizes cost openssl seconds a key, and every program of
// the RSA suites asks for them), and works on a copy of its own.
inline bool MakeGenpkeyKeyFile(int bits, const std::string& path) {
  const std::string genpkey = "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits);
  int status = 0;
#ifdef VY_TEST_BIN_DIR
  namespace fs = std::filesystem;
  const fs::path pool = VY_TEST_BIN_DIR "/rsa-key-pool";
  const fs::path pooled = pool / ("genpkey-" + std::to_string(bits) + ".pem");
  std::error_code ec;
  if (!fs::exists(pooled, ec)) {
    fs::create_directories(pool, ec);
    // Made under a name of this process, then renamed: a program running
    // beside this one never reads half a key.
    const std::string made = pooled.string() + "." + std::to_string(getpid());
    RunCapture(genpkey + " -out " + made + " 2>/dev/null", &status);
    if (status != 0) return false;
    fs::rename(made, pooled, ec);
    if (ec) return false;
  }
  fs::copy_file(pooled, path, fs::copy_options::overwrite_existing, ec);
  return !ec;
#else
  RunCapture(genpkey + " -out " + path + " 2>/dev/null", &status);
  return status == 0;
#endif
}

// One key per size for the whole run, made by the openssl command.
inline const OracleKey& GenpkeyKey(int bits) {
  static std::map<int, OracleKey> keys;
  auto found = keys.find(bits);
  if (found != keys.end()) return found->second;
  OracleKey key;
  key.bits = bits;
  key.pemPath = ScratchDir() + "/key" + std::to_string(bits) + ".pem";
  EXPECT_TRUE(MakeGenpkeyKeyFile(bits, key.pemPath)) << "openssl genpkey";
  FILE* f = fopen(key.pemPath.c_str(), "r");
  EVP_PKEY* pkey = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) fclose(f);
  EXPECT_NE(pkey, nullptr);
  if (pkey != nullptr) {
    const std::pair<const char*, const char*> names[] = {
        {"n", OSSL_PKEY_PARAM_RSA_N},          {"e", OSSL_PKEY_PARAM_RSA_E},
        {"d", OSSL_PKEY_PARAM_RSA_D},          {"p", OSSL_PKEY_PARAM_RSA_FACTOR1},
        {"q", OSSL_PKEY_PARAM_RSA_FACTOR2},    {"dP", OSSL_PKEY_PARAM_RSA_EXPONENT1},
        {"dQ", OSSL_PKEY_PARAM_RSA_EXPONENT2}, {"qInv", OSSL_PKEY_PARAM_RSA_COEFFICIENT1}};
    for (const auto& [ours, theirs] : names) key.parts[ours] = GetBnParam(pkey, theirs);
    EVP_PKEY_free(pkey);
  }
  return keys.emplace(bits, std::move(key)).first->second;
}

// The full key form: n | e | d | p | q | dP | dQ | qInv, fields of N/8 bytes
// with the CRT values in the low half of theirs.
inline Bytes FullKeyBlob(const OracleKey& key) {
  const size_t L = key.bits / 8;
  Bytes blob(7 * L + 4, 0);
  auto put = [&](const char* name, size_t at, size_t width) {
    const Bytes le = BnToLe(key[name], width);
    std::copy(le.begin(), le.end(), blob.begin() + at);
  };
  put("n", 0, L);
  put("e", L, 4);
  put("d", L + 4, L);
  const char* crt[] = {"p", "q", "dP", "dQ", "qInv"};
  for (size_t i = 0; i < 5; ++i) put(crt[i], (2 + i) * L + 4, L / 2);
  return blob;
}

// n | d, N/8 bytes each.
inline Bytes PairKeyBlob(const OracleKey& key) {
  Bytes blob = BnToLe(key["n"], key.bits / 8);
  const Bytes d = BnToLe(key["d"], key.bits / 8);
  blob.insert(blob.end(), d.begin(), d.end());
  return blob;
}

// Raw RSA by the openssl command: `decrypt` with the private key, else
// encrypt with its public half; big-endian blocks of N/8 bytes.
inline Bytes PkeyutlRaw(const OracleKey& key, const Bytes& blockBe, bool decrypt) {
  const std::string in = ScratchDir() + "/in.bin";
  const std::string out = ScratchDir() + "/out.bin";
  WriteFile(in, blockBe);
  int status = 0;
  RunCapture(std::string("openssl pkeyutl ") + (decrypt ? "-decrypt" : "-encrypt") + " -inkey " + key.pemPath +
                 " -pkeyopt rsa_padding_mode:none -in " + in + " -out " + out + " 2>/dev/null",
             &status);
  EXPECT_EQ(status, 0) << "openssl pkeyutl";
  return vytest::FileBytes(out);
}

// x^y mod m for each x by Python's pow, as hex.
inline std::vector<std::string> PythonPow(const std::vector<std::string>& xsHex, const BIGNUM* y, const BIGNUM* m) {
  std::string script = "import sys\ny=int('" + vytest::BnHex(y) + "',16)\nm=int('" + vytest::BnHex(m) + "',16)\n";
  script += "for x in sys.stdin.read().split():\n  print('%X' % pow(int(x,16),y,m))\n";
  const std::string scriptPath = ScratchDir() + "/pow.py";
  const std::string inPath = ScratchDir() + "/pow.in";
  {
    std::ofstream f(scriptPath);
    f << script;
    std::ofstream g(inPath);
    for (const auto& x : xsHex) g << (x.empty() ? "0" : x) << "\n";
  }
  const std::string out = RunCapture("python3 " + scriptPath + " < " + inPath);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// EVP_PKEY from the components, then OpenSSL's private and pairwise checks.
inline bool OpensslAcceptsKey(const std::map<std::string, BnPtr>& parts) {
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  const std::pair<const char*, const char*> names[] = {
      {"n", OSSL_PKEY_PARAM_RSA_N},          {"e", OSSL_PKEY_PARAM_RSA_E},
      {"d", OSSL_PKEY_PARAM_RSA_D},          {"p", OSSL_PKEY_PARAM_RSA_FACTOR1},
      {"q", OSSL_PKEY_PARAM_RSA_FACTOR2},    {"dP", OSSL_PKEY_PARAM_RSA_EXPONENT1},
      {"dQ", OSSL_PKEY_PARAM_RSA_EXPONENT2}, {"qInv", OSSL_PKEY_PARAM_RSA_COEFFICIENT1}};
  for (const auto& [ours, theirs] : names) OSSL_PARAM_BLD_push_BN(bld, theirs, parts.at(ours).get());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* pkey = nullptr;
  bool ok = EVP_PKEY_fromdata_init(ctx) == 1 && EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params) == 1;
  if (ok) {
    EVP_PKEY_CTX* check = EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr);
    ok = EVP_PKEY_private_check(check) == 1 && EVP_PKEY_pairwise_check(check) == 1;
    EVP_PKEY_CTX_free(check);
  }
  EVP_PKEY_free(pkey);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  return ok;
}

}  // namespace cryptolib::test
