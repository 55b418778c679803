// A CSP for the core's tests: one private key, signing and verifying hashes
// through the core's signature class, as the API library's CSP does.
#pragma once

#include <cstring>

#include "core/common/result_codes.h"
#include "core/container/base_key.h"
#include "core/csp_contract/csp_contract.h"
#include "core/keys/evp_md.h"
#include "core/keys/private_evp_key.h"

// Holds the key and the certificate as plain pointers and never deletes them, so the test must
// keep both alive as long as this object. The digest state in md_ carries over from initSign to
// hashUpdate and hashFinal.
class TestCsp : public TVyX509Csp {
 public:
  // self: the certificate of the key, when the test gives one.
  explicit TestCsp(TCPrivateEVPKey* key, TVyX509* self = nullptr) : key_(key), self_(self) {}

  TCBaseUserKeysContext* container() override { return nullptr; }
  unsigned load(const char*, const char*) override { return vyrc::kNotSupported; }
  TVyX509* getSelfCrt() override { return self_; }
  TCPrivateEVPKey* signPrivateKey() override { return key_; }
  unsigned initSign(EVP_PKEY* key, bool init) override {
    // A key passed in wins over the stored one. With neither, the call ends with kKeyMissing
    // before md_ is touched.
    if (key == nullptr) key = key_ == nullptr ? nullptr : key_->get();
    if (key == nullptr) return vyrc::kKeyMissing;
    md_.setEVP_PKEY(key);
    if (!md_.init()) return vyrc::kCryptoInitFailed;
    (void)init;
    return 0;
  }
  unsigned hashUpdate(const void* data, unsigned length) override {
    // The update is tried only when md_ is good, so a digest that was never set up reports
    // kUnsupportedAlgorithm like one that refuses the data.
    return md_.isGood() && md_.update(data, length) ? 0 : vyrc::kUnsupportedAlgorithm;
  }
  unsigned hashFinal(void* out, unsigned& length) override {
    return md_.final(out, &length) ? 0 : vyrc::kCryptoOpFailed;
  }
  unsigned signHash(const void* hash, unsigned length, TCSBaseKey& signature) override {
    signature.allocate(TVyXEVP_MD::kSignatureCapacity);
    // room goes in as the allocated capacity and comes back as the signature's length. The size is
    // set only on success, so a failed call does not record a length for bytes that were not
    // produced.
    unsigned room = static_cast<unsigned>(signature.getAllocSize());
    const unsigned r = md_.signHash(hash, length, signature.buffPtr(), &room);
    if (r == 0) signature.setSize(static_cast<int>(room));
    return r;
  }
  unsigned verifyHash(const void* hash, unsigned length, TCSBaseKey& signature) override {
    // Passes the signature's recorded size, not its allocated capacity, because the buffer may be
    // larger than the signature in it.
    return md_.verifyHash(hash, length, signature.buffPtr(), static_cast<unsigned>(signature.getSize()));
  }
  unsigned loadChain(TCXCertsChain&) override { return vyrc::kNotSupported; }
  unsigned issueCrl(TVyXCrl*, long, long) override { return vyrc::kNotSupported; }
  unsigned VyX_ActivateDefaultNewKeys(bool) override { return vyrc::kContainerEmpty; }

 private:
  TCPrivateEVPKey* key_;
  TVyX509* self_;
  TVyXEVP_MD md_;
};
