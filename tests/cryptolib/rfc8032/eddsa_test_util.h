// Shared pieces of the EdDSA tests: signers made by algorithm code through
// the dispatcher, signing and verifying in the RFC 8032 byte forms, and
// OpenSSL's Ed25519 and Ed448 on the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cryptolib/common/irng.h"
#include "cryptolib/front/ids_keys.h"

namespace cryptolib::test {

using Bytes = std::vector<uint8_t>;

// EdDSA of one curve and variant: bits 255 or 448; variant as the signer's
// parameter 1 (Ed25519: 0 ctx, 1 ph, 2 plain; Ed448: 0 plain or with a
// context, 1 ph).
struct EdDSAKind {
  uint32_t bits;
  uint32_t variant;
  const char* name;  // the Bouncy Castle helper's kind, or the plain name
};

constexpr uint32_t kEdDSACode = (4u << 24) | (32u << 16) | 0x2au;
inline uint32_t EdKeyBytes(uint32_t bits) { return bits == 255 ? 32 : 57; }

// A signer from CreateSignature with the kind's variant and the context,
// or null (a test failure is recorded).
IDSPrivateKey* NewEdDSASigner(const EdDSAKind& kind, IRNG* rng, const Bytes& context);

// Signs with the secret; the signature R || S (2 L bytes) or empty on
// failure, with the status in *status. *publicKey receives A's encoding.
Bytes EdSign(const EdDSAKind& kind, const Bytes& secret, const Bytes& context, const Bytes& message,
             Bytes* publicKey = nullptr, int32_t* status = nullptr);
// The verifier's answer for A's encoding, with validate as given.
int32_t EdVerify(const EdDSAKind& kind, const Bytes& publicKey, const Bytes& context, const Bytes& message,
                 const Bytes& signature, uint8_t validate = 0);

// OpenSSL's plain Ed25519 / Ed448 on raw keys.
Bytes OpensslEdSign(uint32_t bits, const Bytes& secret, const Bytes& message);
bool OpensslEdVerify(uint32_t bits, const Bytes& publicKey, const Bytes& message, const Bytes& signature);
Bytes OpensslEdPublic(uint32_t bits, const Bytes& secret);

}  // namespace cryptolib::test
