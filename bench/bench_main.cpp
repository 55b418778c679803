// The benchmark binary's main: hands OpenSSL the same instruction-set mask
// as VY_CPU_DISABLE hands our library, and names in the run's context which
// of our fast paths are in use, so that a row's two sides run on the same
// extensions and a reader sees which forms were measured.
//
// libcrypto reads OPENSSL_ia32cap once, while it is loaded, before main
// runs: when VY_CPU_DISABLE is set and OPENSSL_ia32cap is not, main sets it
// and runs the binary again (exec) with the same arguments.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_paths.h"
#include "cryptolib/common/cpu_features.h"

namespace {

// OpenSSL's form: "~<leaf 1 ECX << 32>:~<leaf 7 ECX << 32 | leaf 7 EBX>",
// each bit set in a mask cleared from what the processor reports.
std::string OpenSslCapMask(const cryptolib::CpuidBits& bits) {
  char text[64];
  const unsigned long long first = static_cast<unsigned long long>(bits.leaf1Ecx) << 32;
  const unsigned long long second = (static_cast<unsigned long long>(bits.leaf7Ecx) << 32) | bits.leaf7Ebx;
  std::snprintf(text, sizeof text, "~0x%llx:~0x%llx", first, second);
  return text;
}

void HandOpenSslTheMask(char** argv) {
  const cryptolib::CpuidBits bits = cryptolib::CpuDisabledBits();
  if ((bits.leaf1Ecx | bits.leaf7Ebx | bits.leaf7Ecx) == 0 || std::getenv("OPENSSL_ia32cap") != nullptr) return;
  setenv("OPENSSL_ia32cap", OpenSslCapMask(bits).c_str(), 1);
  execv("/proc/self/exe", argv);
  std::perror("exec with OPENSSL_ia32cap set");
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  HandOpenSslTheMask(argv);
  const char* cap = std::getenv("OPENSSL_ia32cap");
  benchmark::AddCustomContext("VY_CPU_DISABLE", cryptolib::CpuDisableText());
  benchmark::AddCustomContext("OPENSSL_ia32cap", cap != nullptr ? cap : "unset");
  benchmark::AddCustomContext("our paths", vybench::OurPathsText());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
