// The CRL contents view at 10^5 and 10^6 entries: building its index (one
// pass over the CRL) beside d2i_X509_CRL of the same CRL, and ordering the
// index by each column beside sorting the crypto library's own X509_REVOKED
// stack by the same key. The ratios (ours / OpenSSL's) are printed at the end.
#include <benchmark/benchmark.h>
#include <openssl/asn1.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QCoreApplication>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/crl/crl_object.h"
#include "ctxviewer/app/TCSimleCrlView.h"

namespace {

// Both the registration helpers and printRatios walk this list, so each size that is run is also
// looked up for a ratio.
constexpr int kSizes[] = {100000, 1000000};
// The position in this array is the second benchmark argument. kKeyNames follows the same order,
// and so do the first four entries of kUp and kDown; changing one array alone would pair different
// sorts in a ratio.
constexpr uint32_t kKeys[] = {TCSimleCrlView::kSortSerial, TCSimleCrlView::kSortRevoked, TCSimleCrlView::kSortReason,
                              TCSimleCrlView::kSortInvalidity, TCSimleCrlView::kSortIndex};
constexpr const char* kKeyNames[] = {"serial", "revoked", "reason", "invalidity", "index"};

// A signed CRL of n entries in random serial order: revocation dates from
// 1951 to 2099 (UTCTime and GeneralizedTime), most with a reason, some with an
// invalidity date.
std::vector<unsigned char> makeCrlDer(int n) {
  // The fixed seed gives the same serials, dates and extensions on each run; the update time, the
  // key and the signature still change.
  std::mt19937_64 rng(51);
  X509_CRL* crl = X509_CRL_new();
  X509_CRL_set_version(crl, 1);
  X509_NAME* name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("bench CA"), -1, -1, 0);
  X509_CRL_set_issuer_name(crl, name);
  X509_NAME_free(name);
  ASN1_TIME* now = ASN1_TIME_set(nullptr, time(nullptr));
  X509_CRL_set1_lastUpdate(crl, now);
  ASN1_TIME_free(now);
  // Seconds from 1970, negative for earlier dates. The span crosses 2050, where ASN1_TIME_set goes
  // over from UTCTime to GeneralizedTime, so both encodings occur among the entries.
  std::uniform_int_distribution<int64_t> dates(-600000000LL, 4000000000LL);
  for (int i = 0; i < n; ++i) {
    X509_REVOKED* r = X509_REVOKED_new();
    // Setting the low bit keeps the serial from being zero.
    const uint64_t serial = rng() | 1;
    ASN1_INTEGER* s = ASN1_INTEGER_new();
    ASN1_INTEGER_set_uint64(s, serial);
    // The setter copies the integer, as the date setter below copies its time, so both temporaries
    // are freed here.
    X509_REVOKED_set_serialNumber(r, s);
    ASN1_INTEGER_free(s);
    ASN1_TIME* d = ASN1_TIME_set(nullptr, static_cast<time_t>(dates(rng)));
    X509_REVOKED_set_revocationDate(r, d);
    ASN1_TIME_free(d);
    // About seven entries in eight get a reason. The rest have no extension and crlReasonOfEntry
    // reads them as 0, so they tie with entries that state reason 0.
    if (rng() % 8 != 0) {
      ASN1_ENUMERATED* reason = ASN1_ENUMERATED_new();
      // The CRL reason codes of X.509 leave 7 unused, hence the gap.
      static const int kReasons[] = {0, 1, 2, 3, 4, 5, 6, 8, 9};
      ASN1_ENUMERATED_set(reason, kReasons[rng() % 9]);
      X509_REVOKED_add1_ext_i2d(r, NID_crl_reason, reason, 0, 0);
      ASN1_ENUMERATED_free(reason);
    }
    if (rng() % 3 == 0) {
      ASN1_GENERALIZEDTIME* inv = ASN1_GENERALIZEDTIME_set(nullptr, static_cast<time_t>(dates(rng)));
      X509_REVOKED_add1_ext_i2d(r, NID_invalidity_date, inv, 0, 0);
      ASN1_GENERALIZEDTIME_free(inv);
    }
    // The CRL takes ownership of the entry, so r must not be freed here.
    X509_CRL_add0_revoked(crl, r);
  }
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509_CRL_sign(crl, key, EVP_sha256());
  EVP_PKEY_free(key);
  unsigned char* der = nullptr;
  // With der null, OpenSSL allocates the output buffer itself, and OPENSSL_free has to release it.
  // A negative size, its error result, becomes an empty vector below.
  const int size = i2d_X509_CRL(crl, &der);
  std::vector<unsigned char> out(der, der + (size > 0 ? size : 0));
  OPENSSL_free(der);
  X509_CRL_free(crl);
  return out;
}

// Members are destroyed in reverse order, so view goes before the crl object whose raw pointer it
// was given.
struct CrlBenchData {
  std::vector<unsigned char> der;
  std::unique_ptr<TVyXCrl> crl;
  std::unique_ptr<TCSimleCrlView> view;
  X509_CRL* plain = nullptr;  // the same CRL for OpenSSL's own sort
};

// Builds the data for a size on first use and keeps it for later benchmarks; an empty der marks a
// new slot. References into a std::map stay valid when another size is added. The view is shared
// too, so the order one benchmark leaves is what the next one finds.
CrlBenchData& crlData(int n) {
  static std::map<int, CrlBenchData> all;
  CrlBenchData& d = all[n];
  if (d.der.empty()) {
    d.der = makeCrlDer(n);
    const unsigned char* p = d.der.data();
    d.crl = std::make_unique<TVyXCrl>();
    d.crl->set(d2i_X509_CRL(nullptr, &p, static_cast<long>(d.der.size())));
    // d2i_X509_CRL moved p past the CRL, so it goes back to the start for the second decoding.
    p = d.der.data();
    d.plain = d2i_X509_CRL(nullptr, &p, static_cast<long>(d.der.size()));
    d.view = std::make_unique<TCSimleCrlView>();
    d.view->setCRL(d.crl.get(), true);
  }
  return d;
}

// OpenSSL's side: the stack ordered by each key, reading every key from the
// entries as a plain OpenSSL program would.
int crlReasonOfEntry(const X509_REVOKED* e) {
  // The extension is decoded again at each comparison, and that cost is part of the timed sort. A
  // missing extension gives null, which counts as reason 0 and which the free call accepts.
  auto* r = static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(e, NID_crl_reason, nullptr, nullptr));
  const int reason = r != nullptr ? static_cast<int>(ASN1_ENUMERATED_get(r)) : 0;
  ASN1_ENUMERATED_free(r);
  return reason;
}
int crlCmpSerial(const X509_REVOKED* const* a, const X509_REVOKED* const* b) {
  // Equal serials are ordered by revocation date.
  const int c = ASN1_INTEGER_cmp(X509_REVOKED_get0_serialNumber(*a), X509_REVOKED_get0_serialNumber(*b));
  return c != 0 ? c : ASN1_TIME_compare(X509_REVOKED_get0_revocationDate(*a), X509_REVOKED_get0_revocationDate(*b));
}
int crlCmpRevoked(const X509_REVOKED* const* a, const X509_REVOKED* const* b) {
  // ASN1_TIME_compare compares points in time, so a UTCTime and a GeneralizedTime order correctly
  // against each other.
  return ASN1_TIME_compare(X509_REVOKED_get0_revocationDate(*a), X509_REVOKED_get0_revocationDate(*b));
}
int crlCmpReason(const X509_REVOKED* const* a, const X509_REVOKED* const* b) {
  return crlReasonOfEntry(*a) - crlReasonOfEntry(*b);
}
int crlCmpInvalidity(const X509_REVOKED* const* a, const X509_REVOKED* const* b) {
  auto* ta = static_cast<ASN1_GENERALIZEDTIME*>(X509_REVOKED_get_ext_d2i(*a, NID_invalidity_date, nullptr, nullptr));
  auto* tb = static_cast<ASN1_GENERALIZEDTIME*>(X509_REVOKED_get_ext_d2i(*b, NID_invalidity_date, nullptr, nullptr));
  // An entry without a date sorts before one with a date: null against present gives 0 - 1 = -1,
  // and two missing dates give 0.
  const int c = ta == nullptr || tb == nullptr ? (ta != nullptr) - (tb != nullptr) : ASN1_TIME_compare(ta, tb);
  ASN1_GENERALIZEDTIME_free(ta);
  ASN1_GENERALIZEDTIME_free(tb);
  return c;
}
// An OpenSSL stack takes a compare function but no direction, so each descending order is a
// function of its own with the arguments swapped.
int crlCmpSerialDown(const X509_REVOKED* const* a, const X509_REVOKED* const* b) { return crlCmpSerial(b, a); }
int crlCmpRevokedDown(const X509_REVOKED* const* a, const X509_REVOKED* const* b) { return crlCmpRevoked(b, a); }
int crlCmpReasonDown(const X509_REVOKED* const* a, const X509_REVOKED* const* b) { return crlCmpReason(b, a); }
int crlCmpInvalidityDown(const X509_REVOKED* const* a, const X509_REVOKED* const* b) {
  return crlCmpInvalidity(b, a);
}
using CrlStackCmp = int (*)(const X509_REVOKED* const*, const X509_REVOKED* const*);
// Indexed by the same key number as kKeys, without the position key, which an X509_REVOKED
// comparison here has no function for.
constexpr CrlStackCmp kUp[] = {crlCmpSerial, crlCmpRevoked, crlCmpReason, crlCmpInvalidity};
constexpr CrlStackCmp kDown[] = {crlCmpSerialDown, crlCmpRevokedDown, crlCmpReasonDown, crlCmpInvalidityDown};

void BM_CrlD2i(benchmark::State& state) {
  const CrlBenchData& d = crlData(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const unsigned char* p = d.der.data();
    X509_CRL* c = d2i_X509_CRL(nullptr, &p, static_cast<long>(d.der.size()));
    benchmark::DoNotOptimize(c);
    // The free is inside the timed loop, so the result covers decoding and release.
    X509_CRL_free(c);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CrlIndexBuild(benchmark::State& state) {
  CrlBenchData& d = crlData(static_cast<int>(state.range(0)));
  // An earlier sort benchmark may have left the shared view in another order; this untimed call
  // puts it in position order before the rebuilds.
  d.view->sortBy(TCSimleCrlView::kSortIndex, true);
  for (auto _ : state) d.view->setCRL(d.crl.get(), true);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CrlViewSort(benchmark::State& state) {
  CrlBenchData& d = crlData(static_cast<int>(state.range(0)));
  const uint32_t key = kKeys[state.range(1)];
  bool up = true;
  for (auto _ : state) {
    d.view->sortBy(key, up);  // each run reverses the last order
    up = !up;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CrlStackSort(benchmark::State& state) {
  CrlBenchData& d = crlData(static_cast<int>(state.range(0)));
  // The copy holds only the pointers, and the entries stay with d.plain. Sorting therefore leaves
  // the CRL's own stack alone, and sk_X509_REVOKED_free below releases just the pointer array.
  STACK_OF(X509_REVOKED)* stack = sk_X509_REVOKED_dup(X509_CRL_get_REVOKED(d.plain));
  const auto k = static_cast<size_t>(state.range(1));
  bool up = true;
  for (auto _ : state) {
    // A new compare function marks the stack unsorted.
    sk_X509_REVOKED_set_cmp_func(stack, up ? kUp[k] : kDown[k]);
    sk_X509_REVOKED_sort(stack);
    up = !up;
  }
  sk_X509_REVOKED_free(stack);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void crlSizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
}
// Registers every size with key numbers 0 to keys - 1: five for the view, four for the stack.
void crlSizesAndKeys(benchmark::internal::Benchmark* b, int keys) {
  for (int n : kSizes)
    for (int k = 0; k < keys; ++k) b->Args({n, k});
}

BENCHMARK(BM_CrlD2i)->Apply(crlSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlIndexBuild)->Apply(crlSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlViewSort)->Apply([](benchmark::internal::Benchmark* b) { crlSizesAndKeys(b, 5); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlStackSort)->Apply([](benchmark::internal::Benchmark* b) { crlSizesAndKeys(b, 4); })
    ->Unit(benchmark::kMillisecond);

// Keeps each run's time for the ratios.
class CrlRatioReporter : public benchmark::ConsoleReporter {
 public:
  // Stores times under the full run name, such as BM_CrlViewSort/100000/2, leaving out failed runs
  // and aggregates. The base class call keeps the usual console table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// Rebuilds the run names from size and key number. An option that adds a suffix to a name, such as
// a fixed iteration count, would make these lookups miss.
void printRatios(const std::map<std::string, double>& t) {
  auto at = [&t](const std::string& name) {
    const auto i = t.find(name);
    // A run that was filtered out or failed reads as 0, and the checks below then avoid dividing
    // by it.
    return i != t.end() ? i->second : 0.0;
  };
  std::printf("\nours / OpenSSL (real time; below 1: ours is faster)\n");
  for (int n : kSizes) {
    const std::string size = std::to_string(n);
    const double d2i = at("BM_CrlD2i/" + size), build = at("BM_CrlIndexBuild/" + size);
    if (d2i > 0) std::printf("%8d entries  index build / d2i_X509_CRL: %.2f\n", n, build / d2i);
    for (int k = 0; k < 5; ++k) {
      const std::string args = size + "/" + std::to_string(k);
      // Key 4, the position, has no stack run, so theirs is 0 and the view's time is printed
      // alone. It is in milliseconds because the benchmarks are registered with that unit.
      const double ours = at("BM_CrlViewSort/" + args), theirs = k < 4 ? at("BM_CrlStackSort/" + args) : 0.0;
      if (theirs > 0)
        std::printf("%8d entries  sort by %-10s / stack sort: %.3f\n", n, kKeyNames[k], ours / theirs);
      else if (ours > 0)
        std::printf("%8d entries  sort by %-10s: %.1f ms (the stack has no position key)\n", n, kKeyNames[k], ours);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  CrlRatioReporter reporter;
  // The reporter fills its times during this call, so the ratios can only be printed afterwards.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter.times);
  benchmark::Shutdown();
  return 0;
}
