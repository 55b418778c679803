#include "engine/bridges/velmar_cipher_glue.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "cryptolib/common/status.h"
#include "cryptolib/sym/factory/sym_factory.h"
#include "cryptolib/sym/isym_cipher.h"
#include "engine/common/engine_errors.h"
#include "engine/common/engine_log.h"

namespace velmar {
namespace {

namespace sc = cryptolib::symcode;

uint32_t ModeOf(uint32_t code) { return (code >> 16) & 0xFF; }
bool IsBlockMode(uint32_t code) { return ModeOf(code) == sc::kModeEcb || ModeOf(code) == sc::kModeCbc; }
bool NeedsIv(uint32_t code) { return ModeOf(code) != sc::kModeEcb; }

void ReleaseObject(CipherState& s) {
  if (s.object != nullptr) s.object->Release();
  s.object = nullptr;
  s.started = 0;
}

bool IsCustom(EVP_CIPHER_CTX* ctx) {
  return (EVP_CIPHER_flags(EVP_CIPHER_CTX_cipher(ctx)) & EVP_CIPH_FLAG_CUSTOM_CIPHER) != 0;
}

// Restarts the object from the state's IV; the key stream starts empty.
int Restart(CipherState& s) {
  s.started = 0;
  s.used = s.object->GetBlockSize();
  if (!NeedsIv(s.code)) {
    s.started = 1;
    return 1;
  }
  if (s.ivLength == 0) return 1;  // keyed, waiting for an IV
  const int32_t status = s.object->SetIV(s.iv, static_cast<uint32_t>(s.ivLength));
  if (status != 0) {
    VELMAR_LOG() << "cipher set iv ret->" << status;
    return 0;
  }
  s.started = 1;
  return 1;
}

// Stream modes: whole blocks straight through the object; partial blocks
// from a key-stream block made by running the object over zeros. A CFB
// object's register then holds that key stream instead of the ciphertext, so
// it is set to the block's ciphertext once the block is complete.
int StreamCrypt(CipherState& s, unsigned char* out, const unsigned char* in, size_t length) {
  static const unsigned char kZeros[kMaxStreamBlock] = {};
  const uint32_t block = s.object->GetBlockSize();
  const bool cfb = ModeOf(s.code) == sc::kModeCfb;
  while (length > 0) {
    if (s.used < block) {
      const size_t n = std::min<size_t>(length, block - s.used);
      for (size_t i = 0; i < n; ++i) {
        const unsigned char c = in[i];
        out[i] = static_cast<unsigned char>(c ^ s.keystream[s.used + i]);
        s.feedback[s.used + i] = s.encrypt ? out[i] : c;
      }
      s.used += static_cast<uint32_t>(n);
      in += n;
      out += n;
      length -= n;
      if (s.used == block && cfb) {
        const int32_t status = s.object->SetIV(s.feedback, block);
        if (status != 0) return status;
      }
      continue;
    }
    const size_t whole = std::min<size_t>(length / block, std::numeric_limits<uint32_t>::max() / block);
    if (whole > 0) {
      const int32_t status = s.object->ProcessBlocks(out, in, static_cast<uint32_t>(whole));
      if (status != 0) return status;
      in += whole * block;
      out += whole * block;
      length -= whole * block;
      continue;
    }
    const int32_t status = s.object->ProcessBlocks(s.keystream, kZeros, 1);
    if (status != 0) return status;
    s.used = 0;
  }
  return 0;
}

// Whole blocks through the object, in calls of at most 2^32 - 1 blocks.
int32_t CryptBlocks(CipherState& s, unsigned char* out, const unsigned char* in, size_t blocks) {
  const uint32_t block = s.object->GetBlockSize();
  size_t done = 0;
  while (done < blocks) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(blocks - done, std::numeric_limits<uint32_t>::max()));
    const int32_t status = s.object->ProcessBlocks(out + done * block, in + done * block, n);
    if (status != 0) return status;
    done += n;
  }
  return 0;
}

// Refuses with the engine's error: the data does not end on a block boundary.
void RefusePartialBlock(size_t length) {
  VELMAR_LOG() << "do cipher: partial block of " << length << " bytes ret->" << 0;
  DSTU_PUT_ERROR(0, kReasonCipherPartialBlock);
}

// A custom ECB or CBC record (a block EVP cannot declare) may write no more
// than its input in an update and one byte in the final call, so it cannot
// pad: with padding on it refuses every call.
bool RefusesPadding(EVP_CIPHER_CTX* ctx) {
  if (EVP_CIPHER_CTX_test_flags(ctx, EVP_CIPH_NO_PADDING) != 0) return false;
  VELMAR_LOG() << "do cipher: padding on a block longer than EVP holds ret->" << 0;
  DSTU_PUT_ERROR(0, kReasonCipherCannotPad);
  return true;
}

}  // namespace

CipherState& StateOf(EVP_CIPHER_CTX* ctx) { return *static_cast<CipherState*>(EVP_CIPHER_CTX_get_cipher_data(ctx)); }

int GlueInit(EVP_CIPHER_CTX* ctx, const unsigned char* key, const unsigned char* iv, int encrypt, uint32_t code,
             IvSource ivSource) {
  CipherState& s = StateOf(ctx);
  s.code = code;
  s.encrypt = encrypt;
  const int declared = EVP_CIPHER_CTX_iv_length(ctx);
  if (iv != nullptr && ivSource == IvSource::kDeclared && declared > 0 && declared <= kMaxCipherIv) {
    std::memcpy(s.iv, iv, static_cast<size_t>(declared));
    s.ivLength = declared;
  }
  if (key != nullptr) {
    ReleaseObject(s);
    cryptolib::ISymCipher* object = nullptr;
    int32_t status = cryptolib::CreateNationalOrDesCipher(code, nullptr, &object);
    if (status == 0 && s.sboxSet) status = object->SetParam(0, s.sbox, sizeof s.sbox, 1);
    if (status == 0)
      status = object->SetKey(key, static_cast<uint32_t>(EVP_CIPHER_CTX_key_length(ctx)) * 8, encrypt ? 1 : 0);
    if (status != 0) {
      VELMAR_LOG() << "cipher init ret->" << status;
      if (object != nullptr) object->Release();
      return 0;
    }
    s.object = object;
  }
  if (s.object == nullptr) return 1;  // IV kept for the key to come
  if (Restart(s)) return 1;
  ReleaseObject(s);
  return 0;
}

int SetIvAndRestart(EVP_CIPHER_CTX* ctx, const unsigned char* iv, int length) {
  CipherState& s = StateOf(ctx);
  std::memcpy(s.iv, iv, static_cast<size_t>(length));
  s.ivLength = length;
  if (s.object == nullptr) return 1;
  if (Restart(s)) return 1;
  ReleaseObject(s);
  return 0;
}

int velmar_cipher_do(EVP_CIPHER_CTX* ctx, unsigned char* out, const unsigned char* in, size_t length) {
  const bool custom = IsCustom(ctx);
  const int failed = custom ? -1 : 0;
  CipherState& s = StateOf(ctx);
  if (custom && IsBlockMode(s.code) && RefusesPadding(ctx)) return -1;
  if (in == nullptr) return custom ? 0 : 1;  // the final call: nothing is held back
  if (custom && length > static_cast<size_t>(std::numeric_limits<int>::max())) return failed;
  if (s.object == nullptr) {
    VELMAR_LOG() << "do cipher: no key ret->" << 0;
    return failed;
  }
  if (!s.started) {
    VELMAR_LOG() << "do cipher: no iv ret->" << 0;
    DSTU_PUT_ERROR(0, kReasonCipherIvNotSet);
    return failed;
  }
  // OpenSSL hands the declared block records whole blocks; a custom block
  // record takes whole blocks only, as it holds nothing back.
  if (IsBlockMode(s.code) && length % s.object->GetBlockSize() != 0) {
    RefusePartialBlock(length % s.object->GetBlockSize());
    return failed;
  }
  const int32_t status = IsBlockMode(s.code) ? CryptBlocks(s, out, in, length / s.object->GetBlockSize())
                                             : StreamCrypt(s, out, in, length);
  if (status != 0) {
    VELMAR_LOG() << "do cipher ret->" << status;
    ReleaseObject(s);
    return failed;
  }
  return custom ? static_cast<int>(length) : 1;
}

int velmar_cipher_cleanup(EVP_CIPHER_CTX* ctx) {
  if (EVP_CIPHER_CTX_get_cipher_data(ctx) != nullptr) ReleaseObject(StateOf(ctx));
  return 1;
}

int velmar_cipher_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr) {
  if (type == EVP_CTRL_COPY) {
    // The library object cannot be cloned: the copy must be keyed again.
    auto* to = static_cast<EVP_CIPHER_CTX*>(ptr);
    if (to != nullptr && EVP_CIPHER_CTX_get_cipher_data(to) != nullptr) {
      StateOf(to).object = nullptr;
      StateOf(to).started = 0;
    }
    return 0;
  }
  if (type == EVP_CTRL_RAND_KEY && ptr != nullptr)
    return RAND_priv_bytes(static_cast<unsigned char*>(ptr), EVP_CIPHER_CTX_key_length(ctx)) == 1 ? 1 : 0;
  return -1;
}

EVP_CIPHER* MakeCipherRecord(const CipherShape& shape, const CipherHooks& hooks) {
  if (shape.nid == 0) return nullptr;
  EVP_CIPHER* cipher = EVP_CIPHER_meth_new(shape.nid, shape.blockSize, shape.keyLength);
  if (cipher == nullptr) return nullptr;
  const bool ok =
      EVP_CIPHER_meth_set_iv_length(cipher, shape.ivLength) &&
      EVP_CIPHER_meth_set_flags(cipher, shape.flags | EVP_CIPH_ALWAYS_CALL_INIT | EVP_CIPH_CUSTOM_COPY) &&
      EVP_CIPHER_meth_set_impl_ctx_size(cipher, sizeof(CipherState)) && EVP_CIPHER_meth_set_init(cipher, hooks.init) &&
      EVP_CIPHER_meth_set_do_cipher(cipher, velmar_cipher_do) &&
      EVP_CIPHER_meth_set_cleanup(cipher, velmar_cipher_cleanup) &&
      EVP_CIPHER_meth_set_ctrl(cipher, hooks.ctrl != nullptr ? hooks.ctrl : velmar_cipher_ctrl) &&
      (hooks.setParameters == nullptr || EVP_CIPHER_meth_set_set_asn1_params(cipher, hooks.setParameters)) &&
      (hooks.getParameters == nullptr || EVP_CIPHER_meth_set_get_asn1_params(cipher, hooks.getParameters));
  if (!ok) {
    EVP_CIPHER_meth_free(cipher);
    return nullptr;
  }
  return cipher;
}

}  // namespace velmar
