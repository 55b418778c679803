#include "bench/bench_paths.h"

#include "cryptolib/hash/sha512_avx2.h"
#include "cryptolib/hash/sha_ni.h"
#include "cryptolib/sym/aes/aes_ni.h"
#include "cryptolib/sym/chacha20/chacha20_lanes.h"
#include "cryptolib/sym/chacha20/poly1305.h"
#include "cryptolib/sym/gost28147/gost28147_core.h"
#include "cryptolib/sym/gost28147/gost28147_lanes.h"
#include "cryptolib/sym/modes/gcm_clmul.h"
#include "cryptolib/sym/modes/gcm_vaes.h"

namespace vybench {

std::string OurPathsText() {
  using cryptolib::CGOST2814789;
  struct Path {
    const char* name;
    bool inUse;
  };
  const Path paths[] = {
      {"aes-ni", cryptolib::AesNiInUse()},
      {"ghash-clmul", cryptolib::GhashClmulInUse()},
      {"gcm-vaes-ymm", cryptolib::GcmVaesInUse()},
      {"sha256-ni", cryptolib::ShaNiInUse()},
      {"sha512-avx2", cryptolib::Sha512Avx2InUse()},
      {"sha512-avx512vl", cryptolib::Sha512Avx512VlInUse()},
      {"chacha20-x16", cryptolib::ChaCha20LaneWidthInUse(16)},
      {"chacha20-x8", cryptolib::ChaCha20LaneWidthInUse(8)},
      {"chacha20-x4", cryptolib::ChaCha20LaneWidthInUse(4)},
      {"poly1305-avx2", cryptolib::CPoly1305::VectorInUse()},
      {"poly1305-avx512", cryptolib::CPoly1305::WideVectorInUse()},
      {"poly1305-ifma", cryptolib::CPoly1305::IfmaInUse()},
      {"chacha20-poly1305-one-pass", cryptolib::ChaCha20HashingLanesInUse()},
      {"gost28147-lanes", cryptolib::Gost28147LanesInUse()},
      {"gost28147-permutes", CGOST2814789::BlockChainAvailable(CGOST2814789::BlockChain::kPermutes)},
      {"gost28147-shuffles", CGOST2814789::BlockChainAvailable(CGOST2814789::BlockChain::kShuffles)},
      {"gost28147-nibbles", CGOST2814789::BlockChainAvailable(CGOST2814789::BlockChain::kNibbles)},
  };
  std::string text;
  for (const Path& path : paths) {
    if (!path.inUse) continue;
    if (!text.empty()) text += ' ';
    text += path.name;
  }
  return text.empty() ? "portable" : text;
}

}  // namespace vybench
