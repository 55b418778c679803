// RSA 2048 and ECDSA P-256 signatures on a SoftHSM2 key: through the crypto
// library's EVP calls (the token ENGINE) beside a direct C_SignInit/C_Sign on
// the same private object. The ratio of the two is the cost of the EVP route.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "p11/cryptoki/p11_key_ref.h"
#include "p11/cryptoki/p11_lib.h"
#include "p11/token/p11_token.h"

namespace {

const unsigned char kMessage[] = "benchmark message";

// A token of its own in a scratch folder, logged in, with one RSA and one EC pair.
struct BenchToken {
  TCP11Token token;
  TCPrivateEVPKey rsa, ec;
  bool ready = false;

  BenchToken() {
    char folder[] = "/tmp/vy_bench_p11_XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    const std::string dir(folder);
    const std::string conf = dir + "/softhsm2.conf";
    FILE* f = fopen(conf.c_str(), "w");
    if (f == nullptr) return;
    fprintf(f, "directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n", folder);
    fclose(f);
    setenv("SOFTHSM2_CONF", conf.c_str(), 1);
    if (system("softhsm2-util --init-token --free --label bench --so-pin 12345678 --pin 1111 >/dev/null 2>&1") != 0)
      return;
    TCP11Lib* lib = P11LoadLib(VY_SOFTHSM_MODULE);
    std::vector<CK_SLOT_ID> ids;
    if (lib == nullptr || lib->getSlotList(ids) != 0 || ids.empty()) return;
    TCP11Slot slot(lib, ids.front());
    if (token.open("1111", &slot) != 0) return;
    TVyX509GenParams rsaParams, ecParams;
    rsaParams.setRSA_bits(2048);
    ecParams.setECDSANamedCurve(NID_X9_62_prime256v1);
    ready = !vyIsError(token.generateKeys(&rsaParams, &rsa, false)) &&
            !vyIsError(token.generateKeys(&ecParams, &ec, false));
  }
};

BenchToken& Token() {
  static BenchToken token;
  return token;
}

void SignThroughEvp(benchmark::State& state, bool rsa) {
  BenchToken& t = Token();
  if (!t.ready) {
    state.SkipWithError("SoftHSM2 token not ready");
    return;
  }
  EVP_PKEY* key = (rsa ? t.rsa : t.ec).get();
  std::vector<unsigned char> signature(EVP_PKEY_get_size(key));
  for (auto _ : state) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t length = signature.size();
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
    if (EVP_DigestSign(ctx, signature.data(), &length, kMessage, sizeof kMessage) != 1) state.SkipWithError("sign");
    EVP_MD_CTX_free(ctx);
  }
}

// The same work by hand: SHA-256, the DigestInfo for RSA, then C_SignInit and C_Sign.
void SignDirect(benchmark::State& state, bool rsa) {
  BenchToken& t = Token();
  if (!t.ready) {
    state.SkipWithError("SoftHSM2 token not ready");
    return;
  }
  TCP11PriveKey reference;
  EVP_getP11Key((rsa ? t.rsa : t.ec).get(), reference);
  static const unsigned char kSha256Prefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  CK_FUNCTION_LIST* api = t.token.API();
  std::vector<unsigned char> signature(512);
  for (auto _ : state) {
    unsigned char input[sizeof kSha256Prefix + SHA256_DIGEST_LENGTH];
    size_t inputLength = 0;
    if (rsa) {
      memcpy(input, kSha256Prefix, sizeof kSha256Prefix);
      SHA256(kMessage, sizeof kMessage, input + sizeof kSha256Prefix);
      inputLength = sizeof input;
    } else {
      SHA256(kMessage, sizeof kMessage, input);
      inputLength = SHA256_DIGEST_LENGTH;
    }
    CK_MECHANISM mechanism{reference.mechanism, nullptr, 0};
    CK_ULONG length = signature.size();
    if (api->C_SignInit(t.token.getSession(), &mechanism, reference.handle) != CKR_OK ||
        api->C_Sign(t.token.getSession(), input, inputLength, signature.data(), &length) != CKR_OK)
      state.SkipWithError("C_Sign");
  }
}

BENCHMARK_CAPTURE(SignThroughEvp, rsa2048, true);
BENCHMARK_CAPTURE(SignDirect, rsa2048, true);
BENCHMARK_CAPTURE(SignThroughEvp, ecdsaP256, false);
BENCHMARK_CAPTURE(SignDirect, ecdsaP256, false);

}  // namespace
