// Models of the generator mechanisms, written from their descriptions and
// kept apart from the library's classes: the output cache and request loop,
// HMAC_DRBG and Hash_DRBG. Hashes come from OpenSSL where it has them, and
// from the library's hash objects (checked against their published vectors)
// for GOST 34.311 and DSTU 7564.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "cryptolib/hash/ihash.h"
#include "rng_test_util.h"

namespace cryptolib::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A hash as the models use it: output length, HMAC block length, one-shot value.
struct HashModel {
  uint32_t length = 0;
  uint32_t block = 0;
  std::function<Bytes(const Bytes&)> hash;
};

// OpenSSL's digest by name; `length` cuts extendable output (SHAKE).
inline HashModel OpensslHash(const char* name, uint32_t length) {
  const EVP_MD* md = EVP_get_digestbyname(name);
  HashModel m;
  m.length = length;
  m.block = uint32_t(EVP_MD_get_block_size(md));
  const bool xof = (EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF) != 0;
  m.hash = [md, length, xof](const Bytes& in) {
    Bytes out(xof ? length : EVP_MD_get_size(md));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, in.data(), in.size());
    if (xof) EVP_DigestFinalXOF(ctx, out.data(), length);
    else EVP_DigestFinal_ex(ctx, out.data(), nullptr);
    EVP_MD_CTX_free(ctx);
    out.resize(length);
    return out;
  };
  return m;
}

// The library's hash object for a hash code (GOST 34.311 from a zero start).
inline HashModel LibraryHash(uint32_t code) {
  IHash* probe = nullptr;
  CreateHash(code, &probe);
  HashModel m;
  m.length = probe->GetHashSize();
  m.block = probe->GetBlockSize();
  probe->Release();
  m.hash = [code](const Bytes& in) {
    IHash* h = nullptr;
    CreateHash(code, &h);
    h->Init(nullptr, 0);
    h->Update(in.data(), uint32_t(in.size()));
    h->Final();
    Bytes out(h->GetHashSize());
    h->GetHashValue(out.data(), uint32_t(out.size()));
    h->Release();
    return out;
  };
  return m;
}

// HMAC of FIPS 198-1 with the model's block length.
inline Bytes Hmac(const HashModel& h, const Bytes& key, const Bytes& message) {
  Bytes k0 = key.size() > h.block ? h.hash(key) : key;
  k0.resize(h.block, 0);
  Bytes ipad(h.block), opad(h.block);
  for (uint32_t i = 0; i < h.block; ++i) {
    ipad[i] = k0[i] ^ 0x36;
    opad[i] = k0[i] ^ 0x5C;
  }
  return h.hash(Cat({opad, h.hash(Cat({ipad, message}))}));
}

// The request loop: reseed check (its failure: no output), update with the
// additional input when there is some, then bytes from the top of the cache
// and a refill of what was taken, and a closing update.
class FrameModel {
 public:
  explicit FrameModel(uint32_t blockSize) : blockSize_(blockSize) {}
  virtual ~FrameModel() = default;

  int32_t Generate(Bytes& out, uint32_t length, const Bytes& addin) {
    const int32_t status = CheckReseed();
    if (status != 0) return status;
    if (!addin.empty()) Update(addin);
    out.clear();
    while (out.size() < length) {
      const uint32_t take = std::min<uint32_t>(length - uint32_t(out.size()), uint32_t(cache_.size()));
      out.insert(out.end(), cache_.end() - take, cache_.end());
      cache_.resize(cache_.size() - take);
      BeginRefill();
      const uint32_t blocks = (512 - uint32_t(cache_.size()) + blockSize_ - 1) / blockSize_;
      for (uint32_t i = 0; i < blocks; ++i) {
        Bytes block = NextBlock();
        block.resize(std::min<size_t>(block.size(), 512 - cache_.size()));
        cache_.insert(cache_.end(), block.begin(), block.end());
      }
    }
    Update({});
    return 0;
  }

 protected:
  virtual int32_t CheckReseed() = 0;
  virtual void Update(const Bytes& data) = 0;
  virtual void BeginRefill() {}
  virtual Bytes NextBlock() = 0;

 private:
  uint32_t blockSize_;
  Bytes cache_;
};

// Entropy bytes per seeding for a hash of `length` bytes.
inline uint32_t EntropyBytes(uint32_t length) {
  return length == 20 ? 16 : length == 28 ? 24 : length == 16 ? 12 : length;
}

// HMAC_DRBG: seed material entropy || personalisation (at most E/2) || nonce;
// the stored additional input enters every request and every reseed.
class HmacDrbgModel : public FrameModel {
 public:
  HmacDrbgModel(HashModel h, uint64_t entropySeed)
      : FrameModel(h.length), h_(std::move(h)), entropy_(entropySeed) {}

  Bytes nonce, addin;
  uint64_t interval = uint64_t(1) << 48;

  void Instantiate(const Bytes& personalisation) {
    const uint32_t e = EntropyBytes(h_.length);
    key_.assign(h_.length, 0x00);
    v_.assign(h_.length, 0x01);
    Bytes pers = personalisation;
    if (pers.size() > e / 2) pers.resize(e / 2);
    Mix(Cat({entropy_.Take(e), pers, nonce}));
    counter_ = 1;
  }
  int32_t Request(Bytes& out, uint32_t length) { return Generate(out, length, addin); }

 protected:
  int32_t CheckReseed() override {
    if (counter_ != 0 && counter_ < interval) {
      ++counter_;
      return 0;
    }
    Mix(Cat({entropy_.Take(EntropyBytes(h_.length)), addin}));
    counter_ = 1;
    return 0;
  }
  void Update(const Bytes& data) override {
    Mix(data);
    ++counter_;
  }
  Bytes NextBlock() override {
    v_ = Hmac(h_, key_, v_);
    return v_;
  }

 private:
  void Mix(const Bytes& data) {
    key_ = Hmac(h_, key_, Cat({v_, {0x00}, data}));
    v_ = Hmac(h_, key_, v_);
    if (data.empty()) return;
    key_ = Hmac(h_, key_, Cat({v_, {0x01}, data}));
    v_ = Hmac(h_, key_, v_);
  }

  HashModel h_;
  EntropyCacheModel entropy_;
  Bytes key_, v_;
  uint32_t counter_ = 0;
};

}  // namespace cryptolib::test
