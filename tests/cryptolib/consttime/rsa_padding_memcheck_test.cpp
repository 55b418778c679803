// The engine's padding check after a private decryption, under memcheck with
// the decrypted block marked undefined: opening the block and raising (then
// withdrawing) the padding error must give memcheck nothing to report, for
// good and bad blocks of each padding. Only the outcome, which the caller is
// told anyway, is made defined before the test looks at it.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <valgrind/memcheck.h>

#include <cstdint>
#include <vector>

#include "engine/bridges/velmar_rsa_padding.h"

namespace velmar {
namespace {

constexpr int kBlockBytes = 256;  // RSA-2048
using Bytes = std::vector<unsigned char>;

struct PaddingCase {
  const char* name;
  int padding;
  bool spoil;  // one byte of the encoding changed: the check must fail
};

Bytes Encode(int padding, const Bytes& message) {
  Bytes block(kBlockBytes);
  const int added = padding == RSA_PKCS1_PADDING
                        ? RSA_padding_add_PKCS1_type_2(block.data(), kBlockBytes, message.data(),
                                                       static_cast<int>(message.size()))
                        : RSA_padding_add_PKCS1_OAEP(block.data(), kBlockBytes, message.data(),
                                                     static_cast<int>(message.size()), nullptr, 0);
  EXPECT_EQ(added, 1);
  return block;
}

// The last error left on the queue, read once the queue's own flags are
// public again.
unsigned long LastError() {
  ERR_STATE* state = ERR_get_state();
  if (state != nullptr) VALGRIND_MAKE_MEM_DEFINED(state, sizeof *state);
  return ERR_peek_last_error();
}

TEST(SecretRsaBlock, PaddingCheckRunsWithoutSecretBranches) {
  const PaddingCase cases[] = {
      {"PKCS #1 v1.5, good", RSA_PKCS1_PADDING, false},
      {"PKCS #1 v1.5, bad", RSA_PKCS1_PADDING, true},
      {"OAEP, good", RSA_PKCS1_OAEP_PADDING, false},
      {"OAEP, bad", RSA_PKCS1_OAEP_PADDING, true},
  };
  Bytes message(32);
  ASSERT_EQ(RAND_bytes(message.data(), static_cast<int>(message.size())), 1);
  for (const PaddingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes block = Encode(c.padding, message);
    if (c.spoil) block[1] ^= 0x40;  // the type byte of v1.5, the masked seed of OAEP
    ERR_clear_error();
    Bytes out(kBlockBytes);
    VALGRIND_MAKE_MEM_UNDEFINED(block.data(), block.size());
    int opened = velmar_rsa_open_private_block(out.data(), kBlockBytes, block.data(), c.padding);
    VALGRIND_MAKE_MEM_DEFINED(&opened, sizeof opened);
    VALGRIND_MAKE_MEM_DEFINED(out.data(), out.size());
    const unsigned long error = LastError();
    if (c.spoil) {
      EXPECT_EQ(opened, -1);
      EXPECT_EQ(ERR_GET_LIB(error), ERR_LIB_RSA);
      EXPECT_EQ(ERR_GET_REASON(error), RSA_R_PADDING_CHECK_FAILED);
    } else {
      ASSERT_EQ(opened, static_cast<int>(message.size()));
      EXPECT_EQ(Bytes(out.begin(), out.begin() + opened), message);
      EXPECT_EQ(error, 0u) << "the withdrawn error is not seen";
    }
    ERR_clear_error();
  }
}

}  // namespace
}  // namespace velmar
