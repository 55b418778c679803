// Large CRLs (10^5 and 10^6 entries, 16-byte serials): decoding a CRL object
// beside d2i_X509_CRL, and the status of a serial from the CRL object, from
// the revoked-serial map and from X509_CRL_get0_by_serial; the API library's
// CRL-cache map built and searched beside the crypto library sorting and
// searching the CRL's entries.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "api/flatimpl/crl_rev_map.h"
#include "bench/paired_turns.h"
#include "core/crl/crl_map.h"
#include "core/crl/crl_object.h"
#include "core/keys/private_evp_key.h"

namespace {

struct Sample {
  std::vector<unsigned char> der;
  std::vector<TCASN1Integer> serials;
};

// One signed CRL per size, made once.
const Sample& sample(int entries) {
  static std::map<int, std::unique_ptr<Sample>> made;
  auto& slot = made[entries];
  if (slot) return *slot;
  slot = std::make_unique<Sample>();
  std::mt19937_64 rng(entries);
  X509_CRL* crl = X509_CRL_new();
  X509_CRL_set_version(crl, 1);
  ASN1_TIME* now = ASN1_TIME_set(nullptr, 1700000000);
  X509_CRL_set1_lastUpdate(crl, now);
  for (int i = 0; i < entries; ++i) {
    unsigned char bytes[16];
    for (int k = 0; k < 16; k += 8) {
      const uint64_t v = rng();
      for (int j = 0; j < 8; ++j) bytes[k + j] = static_cast<unsigned char>(v >> (8 * j));
    }
    bytes[0] &= 0x7F;
    bytes[0] |= 0x01;
    TCASN1Integer serial(bytes, sizeof bytes);
    X509_REVOKED* r = X509_REVOKED_new();
    X509_REVOKED_set_serialNumber(r, serial.peek());
    X509_REVOKED_set_revocationDate(r, now);
    X509_CRL_add0_revoked(crl, r);
    if (i % 97 == 0) slot->serials.push_back(serial);
  }
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509_CRL_sign(crl, key, EVP_sha256());
  unsigned char* der = nullptr;
  const int n = i2d_X509_CRL(crl, &der);
  slot->der.assign(der, der + n);
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  ASN1_TIME_free(now);
  X509_CRL_free(crl);
  return *slot;
}

void LoadOurs(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TVyXCrl crl;
    benchmark::DoNotOptimize(crl.d2i(s.der.data(), static_cast<int>(s.der.size())));
  }
}

void LoadOpenssl(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const unsigned char* p = s.der.data();
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(s.der.size()));
    benchmark::DoNotOptimize(crl);
    X509_CRL_free(crl);
  }
}

void QueryCrlObject(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  TVyXCrl crl;
  crl.d2i(s.der.data(), static_cast<int>(s.der.size()));
  crl.getCurrentReason(s.serials[0], nullptr);  // the index is built once
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(crl.getCurrentReason(s.serials[i++ % s.serials.size()], nullptr));
}

void QueryMap(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  TVyXCrl crl;
  crl.d2i(s.der.data(), static_cast<int>(s.der.size()));
  TVyXCrlMap map;
  map.update(crl);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map.getLastReason(s.serials[i++ % s.serials.size()], nullptr));
}

void QueryOpenssl(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  const unsigned char* p = s.der.data();
  X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(s.der.size()));
  X509_REVOKED* e = nullptr;
  X509_CRL_get0_by_serial(crl, &e, s.serials[0].peek());  // sorted once
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(X509_CRL_get0_by_serial(crl, &e, s.serials[i++ % s.serials.size()].peek()));
  X509_CRL_free(crl);
}

void BuildCacheMap(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  TVyXCrl crl;
  crl.d2i(s.der.data(), static_cast<int>(s.der.size()));
  TVyXLibCrlMap map;
  for (auto _ : state) {
    map.rebuild(crl);
    benchmark::DoNotOptimize(map.count());
  }
}

// The crypto library sorts a CRL's entries on its first search.
void SortOpenssl(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    const unsigned char* p = s.der.data();
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(s.der.size()));
    state.ResumeTiming();
    X509_REVOKED* e = nullptr;
    benchmark::DoNotOptimize(X509_CRL_get0_by_serial(crl, &e, s.serials[0].peek()));
    state.PauseTiming();
    X509_CRL_free(crl);
    state.ResumeTiming();
  }
}

// The map's build and the crypto library's first search in alternating
// turns. A first search sorts the CRL's entry stack and searches it; each
// OpenSSL call does that on a copy of the stack in the decoded order (the
// copy, of one pointer an entry, is its only extra work), since decoding
// the CRL again in the turn would be timed with it.
void BuildCacheMapVsOpensslSort(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const Sample& s = sample(entries);
  TVyXCrl crl;
  crl.d2i(s.der.data(), static_cast<int>(s.der.size()));
  TVyXLibCrlMap map;
  const unsigned char* p = s.der.data();
  X509_CRL* theirs = d2i_X509_CRL(nullptr, &p, static_cast<long>(s.der.size()));
  STACK_OF(X509_REVOKED)* decoded = X509_CRL_get_REVOKED(theirs);
  X509_REVOKED* probe = X509_REVOKED_new();
  X509_REVOKED_set_serialNumber(probe, s.serials[0].peek());
  vybench::RunPairedTurns(
      state, entries >= 1000000 ? 5 : 30, 1,
      [&] {
        map.rebuild(crl);
        return map.count() == entries;
      },
      [&] {
        STACK_OF(X509_REVOKED)* copy = sk_X509_REVOKED_dup(decoded);
        sk_X509_REVOKED_sort(copy);
        const bool found = sk_X509_REVOKED_find(copy, probe) >= 0;
        sk_X509_REVOKED_free(copy);
        return found;
      });
  X509_REVOKED_free(probe);
  X509_CRL_free(theirs);
}

// A status lookup of the cache: the canonical text of the serial, then the search.
void QueryCacheMap(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  TVyXCrl crl;
  crl.d2i(s.der.data(), static_cast<int>(s.der.size()));
  TVyXLibCrlMap map;
  map.rebuild(crl);
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(map.find(canonicalSerialText(s.serials[i++ % s.serials.size()].peek())));
}

}  // namespace

BENCHMARK(BuildCacheMap)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortOpenssl)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildCacheMapVsOpensslSort)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(QueryCacheMap)->Arg(100000)->Arg(1000000);
BENCHMARK(LoadOurs)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadOpenssl)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(QueryCrlObject)->Arg(100000)->Arg(1000000);
BENCHMARK(QueryMap)->Arg(100000)->Arg(1000000);
BENCHMARK(QueryOpenssl)->Arg(100000)->Arg(1000000);
