// A key container of two EC keys and four certificates: opening a file
// protected with 10000 PBE and MAC iterations, and saving the container in
// its own form (PBES2, 2048 iterations), each beside PKCS12_parse and
// libcrypto's PKCS12 writer (the PKCS12_add_key / PKCS12_add_cert steps of
// PKCS12_create, which takes one key only) on the same content. Then the
// open of one key and N certificates (N = 10, 100, 1000; 2048 iterations)
// in alternating turns with PKCS12_parse, the cost a certificate adds.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/paired_turns.h"

#include "core/container/keys_context.h"
#include "core/keys/private_evp_key.h"
#include "core/oid/national_objects.h"
#include "rtl/streams.h"

namespace {

constexpr const char* kPassword = "bench-password";

X509* selfSigned(EVP_PKEY* key, const char* cn, long serial) {
  X509* x = X509_new();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400 * 30);
  X509_set_pubkey(x, key);
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  X509_EXTENSION* ski = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_key_identifier, "hash");
  X509_add_ext(x, ski, -1);
  X509_EXTENSION_free(ski);
  X509_sign(x, key, EVP_sha256());
  return x;
}

// The file libcrypto writes of the bags (which it frees): the key bags in a
// plain safe, the certificates in an encrypted one, a SHA-256 MAC.
std::vector<unsigned char> pfxOf(STACK_OF(PKCS12_SAFEBAG)* keyBags, STACK_OF(PKCS12_SAFEBAG)* certBags,
                                 int iterations) {
  STACK_OF(PKCS7)* safes = nullptr;
  PKCS12_add_safe(&safes, keyBags, -1, 0, nullptr);
  PKCS12_add_safe(&safes, certBags, NID_aes_256_cbc, iterations, kPassword);
  PKCS12* p12 = PKCS12_add_safes(safes, 0);
  PKCS12_set_mac(p12, kPassword, -1, nullptr, 0, iterations, EVP_sha256());
  unsigned char* der = nullptr;
  const int n = i2d_PKCS12(p12, &der);
  std::vector<unsigned char> out(der, der + n);
  OPENSSL_free(der);
  PKCS12_free(p12);
  sk_PKCS12_SAFEBAG_pop_free(keyBags, PKCS12_SAFEBAG_free);
  sk_PKCS12_SAFEBAG_pop_free(certBags, PKCS12_SAFEBAG_free);
  sk_PKCS7_pop_free(safes, PKCS7_free);
  return out;
}

// Two keys with their certificates and two CA certificates.
struct Content {
  Content() {
    vyBindNationalObjects();
    for (int i = 0; i < 4; ++i) keys.push_back(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    const char* names[] = {"Signer", "Agreement", "CA 1", "CA 2"};
    for (int i = 0; i < 4; ++i) certs.push_back(selfSigned(keys[i], names[i], 100 + i));
    file10000 = pkcs12Of(10000);
  }
  ~Content() {
    for (X509* x : certs) X509_free(x);
    for (EVP_PKEY* k : keys) EVP_PKEY_free(k);
  }
  // The content as libcrypto writes it: two key bags and four certificates.
  std::vector<unsigned char> pkcs12Of(int iterations) const {
    STACK_OF(PKCS12_SAFEBAG)* keyBags = nullptr;
    STACK_OF(PKCS12_SAFEBAG)* certBags = nullptr;
    for (int i = 0; i < 2; ++i) {
      PKCS12_SAFEBAG* bag = PKCS12_add_key(&keyBags, keys[i], 0, iterations, NID_aes_256_cbc, kPassword);
      const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(certs[i]);
      PKCS12_add_localkeyid(bag, const_cast<unsigned char*>(ASN1_STRING_get0_data(ski)), ASN1_STRING_length(ski));
    }
    for (X509* x : certs) {
      PKCS12_SAFEBAG* bag = PKCS12_add_cert(&certBags, x);
      const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x);
      PKCS12_add_localkeyid(bag, const_cast<unsigned char*>(ASN1_STRING_get0_data(ski)), ASN1_STRING_length(ski));
    }
    return pfxOf(keyBags, certBags, iterations);
  }
  std::vector<EVP_PKEY*> keys;
  std::vector<X509*> certs;
  std::vector<unsigned char> file10000;
};

const Content& content() {
  static const Content c;
  return c;
}

// One key with its certificate first, then N - 1 CA certificates of keys of
// their own, as libcrypto writes them (the certificates in an encrypted safe).
struct ManyCertificates {
  explicit ManyCertificates(int count) {
    vyBindNationalObjects();
    STACK_OF(PKCS12_SAFEBAG)* keyBags = nullptr;
    STACK_OF(PKCS12_SAFEBAG)* certBags = nullptr;
    for (int i = 0; i < count; ++i) {
      EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
      const std::string cn = i == 0 ? "Signer" : "CA " + std::to_string(i);
      X509* x = selfSigned(key, cn.c_str(), 1000 + i);
      const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x);
      auto* id = const_cast<unsigned char*>(ASN1_STRING_get0_data(ski));
      if (i == 0)
        PKCS12_add_localkeyid(PKCS12_add_key(&keyBags, key, 0, kIterations, NID_aes_256_cbc, kPassword), id,
                              ASN1_STRING_length(ski));
      PKCS12_add_localkeyid(PKCS12_add_cert(&certBags, x), id, ASN1_STRING_length(ski));
      X509_free(x);
      EVP_PKEY_free(key);
    }
    file = pfxOf(keyBags, certBags, kIterations);
  }
  static constexpr int kIterations = 2048;
  std::vector<unsigned char> file;
};

const ManyCertificates& manyCertificates(int count) {
  static std::map<int, std::unique_ptr<ManyCertificates>> made;
  auto& slot = made[count];
  if (!slot) slot = std::make_unique<ManyCertificates>(count);
  return *slot;
}

// Every certificate is read on both sides: ours into the certificate list,
// PKCS12_parse into the signer's certificate and the CA stack.
void BM_OpenCertificatesVsPKCS12_parse(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<unsigned char>& file = manyCertificates(count).file;
  auto ours = [&] {
    TCMemoryIOStream stream(file.data(), static_cast<int64_t>(file.size()));
    TCBaseUserKeysContext ctx;
    return ctx.loadFromStream(stream, kPassword) == 0 && ctx.activeKeys().getCount() == 1 &&
           ctx.certificates().getCount() == count;
  };
  auto theirs = [&] {
    const unsigned char* p = file.data();
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(file.size()));
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    const bool ok = PKCS12_parse(p12, kPassword, &key, &cert, &ca) == 1 && cert != nullptr &&
                    sk_X509_num(ca) == count - 1;
    EVP_PKEY_free(key);
    X509_free(cert);
    sk_X509_pop_free(ca, X509_free);
    PKCS12_free(p12);
    return ok;
  };
  vybench::RunPairedTurns(state, std::max(8, 2000 / count), 1, ours, theirs);
}

void BM_OpenContainer(benchmark::State& state) {
  const Content& c = content();
  for (auto _ : state) {
    TCMemoryIOStream stream(c.file10000.data(), static_cast<int64_t>(c.file10000.size()));
    TCBaseUserKeysContext ctx;
    if (ctx.loadFromStream(stream, kPassword) != 0 || ctx.activeKeys().getCount() != 2)
      state.SkipWithError("the container did not open");
    benchmark::DoNotOptimize(ctx.activeSignKey());
  }
}

void BM_OpenPKCS12_parse(benchmark::State& state) {
  const Content& c = content();
  for (auto _ : state) {
    const unsigned char* p = c.file10000.data();
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(c.file10000.size()));
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    if (PKCS12_parse(p12, kPassword, &key, &cert, &ca) != 1) state.SkipWithError("PKCS12_parse failed");
    EVP_PKEY_free(key);
    X509_free(cert);
    sk_X509_pop_free(ca, X509_free);
    PKCS12_free(p12);
  }
}

void BM_SaveContainer(benchmark::State& state) {
  const Content& c = content();
  TCMemoryIOStream source(c.file10000.data(), static_cast<int64_t>(c.file10000.size()));
  TCBaseUserKeysContext ctx;
  if (ctx.loadFromStream(source, kPassword) != 0) state.SkipWithError("the container did not open");
  for (auto _ : state) {
    TCMemoryIOStream stream;
    if (ctx.saveToStream(stream, kPassword) != 0) state.SkipWithError("the container was not saved");
    benchmark::DoNotOptimize(stream.data());
  }
}

void BM_SaveLibcrypto(benchmark::State& state) {
  const Content& c = content();
  for (auto _ : state) benchmark::DoNotOptimize(c.pkcs12Of(2048));
}

BENCHMARK(BM_OpenContainer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPKCS12_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveContainer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLibcrypto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCertificatesVsPKCS12_parse)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
