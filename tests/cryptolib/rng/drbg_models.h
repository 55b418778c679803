// Models of the generator mechanisms, written from their descriptions and
// kept apart from the library's classes: the output cache and request loop,
// HMAC_DRBG and Hash_DRBG. Hashes come from OpenSSL where it has them, and
// from the library's hash objects (checked against their published vectors)
// for GOST 34.311 and DSTU 7564.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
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

// The hashes of Hash_DRBG and HMAC_DRBG: X(name, core class, model). The
// models are OpenSSL's digests, and the library's own objects for GOST 34.311
// and DSTU 7564.
#define VY_DRBG_HASHES(X)                                                    \
  X("SHA1", CSHA160, OpensslHash("SHA1", 20))                                \
  X("SHA224", CSHA224, OpensslHash("SHA224", 28))                            \
  X("SHA256", CSHA256, OpensslHash("SHA256", 32))                            \
  X("SHA384", CSHA384, OpensslHash("SHA384", 48))                            \
  X("SHA512", CSHA512, OpensslHash("SHA512", 64))                            \
  X("SHA3-224", CSHA3_224, OpensslHash("SHA3-224", 28))                      \
  X("SHA3-256", CSHA3_256, OpensslHash("SHA3-256", 32))                      \
  X("SHA3-384", CSHA3_384, OpensslHash("SHA3-384", 48))                      \
  X("SHA3-512", CSHA3_512, OpensslHash("SHA3-512", 64))                      \
  X("SHAKE128", CSHAKE_128, OpensslHash("SHAKE128", 16))                     \
  X("SHAKE256", CSHAKE_256, OpensslHash("SHAKE256", 32))                     \
  X("GOST34311", CGOST3431195, LibraryHash(kHashGost34311))                  \
  X("Kupyna256", CDSTU7564_256, LibraryHash(kHashDstu7564_256))              \
  X("Kupyna384", CDSTU7564_384, LibraryHash(kHashDstu7564_384))              \
  X("Kupyna512", CDSTU7564_512, LibraryHash(kHashDstu7564_512))

// A generator over hash H with the scripted entropy source, beside its model.
struct DrbgHashCase {
  const char* name;  // OpenSSL's digest name where OpenSSL has the hash
  RngPtr (*make)();
  HashModel (*model)();
};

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

  uint64_t interval = uint64_t(1) << 48;  // the reseed interval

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
        Bytes block = NextBlock(512 - uint32_t(cache_.size()));
        block.resize(std::min<size_t>(block.size(), 512 - cache_.size()));
        cache_.insert(cache_.end(), block.begin(), block.end());
      }
    }
    Update({});
    return 0;
  }

 protected:
  // Counts a request's reseed check; true when a reseed is due instead (a
  // counter of 0, or one that has reached the interval).
  bool ReseedDue() {
    if (counter_ != 0 && counter_ < interval) {
      ++counter_;
      return false;
    }
    return true;
  }

  virtual int32_t CheckReseed() = 0;
  virtual void Update(const Bytes& data) = 0;
  virtual void BeginRefill() {}
  // A block, of which the frame keeps what fits in `room`.
  virtual Bytes NextBlock(uint32_t room) = 0;

  uint32_t counter_ = 0;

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
    if (!ReseedDue()) return 0;
    Mix(Cat({entropy_.Take(EntropyBytes(h_.length)), addin}));
    counter_ = 1;
    return 0;
  }
  void Update(const Bytes& data) override {
    Mix(data);
    ++counter_;
  }
  Bytes NextBlock(uint32_t) override {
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
};

// Hash_DRBG. In this library's form V and C are little-endian numbers of S
// bytes (56 or 112) and Hash_df writes its bit count least significant byte
// first; with `standard` set the model is SP 800-90A's Hash_DRBG instead
// (big-endian, seedlen/8 bytes), as OpenSSL computes it.
class HashDrbgModel : public FrameModel {
 public:
  HashDrbgModel(HashModel h, uint64_t entropySeed, bool standard = false)
      : FrameModel(h.length), h_(std::move(h)), entropy_(entropySeed), standard_(standard) {
    seedBits_ = h_.length <= 32 ? 440 : 888;
    s_ = standard ? seedBits_ / 8 : (h_.length <= 32 ? 56 : 112);
  }

  // This library's instantiation: entropy || personalisation (at most E/2).
  void Instantiate(const Bytes& personalisation) {
    const uint32_t e = EntropyBytes(h_.length);
    Bytes pers = personalisation;
    if (pers.size() > e / 2) pers.resize(e / 2);
    Derive(Cat({entropy_.Take(e), pers}));
  }
  void InstantiateStandard(const Bytes& entropy, const Bytes& nonce, const Bytes& pers) {
    Derive(Cat({entropy, nonce, pers}));
  }
  int32_t Request(Bytes& out, uint32_t length) { return Generate(out, length, {}); }

  // SP 800-90A's generate process.
  Bytes GenerateStandard(uint32_t length, const Bytes& addin) {
    if (!addin.empty()) Add(v_, h_.hash(Cat({{0x02}, v_, addin})));
    Bytes out, data = v_;
    while (out.size() < length) {
      const Bytes block = h_.hash(data);
      out.insert(out.end(), block.begin(), block.end());
      Add(data, {0x01});
    }
    out.resize(length);
    Update({});
    return out;
  }

 protected:
  int32_t CheckReseed() override {
    if (!ReseedDue()) return 0;
    Derive(Cat({{0x01}, v_, entropy_.Take(EntropyBytes(h_.length))}));
    return 0;
  }
  void Update(const Bytes&) override {
    Add(v_, h_.hash(Cat({{0x03}, v_})));
    Add(v_, c_);
    Add(v_, Number(counter_));
    ++counter_;
    vChanged_ = true;
  }
  void BeginRefill() override {
    if (vChanged_) block_ = v_;
    vChanged_ = false;
  }
  Bytes NextBlock(uint32_t) override {
    Bytes out = h_.hash(block_);
    Add(block_, {0x01});
    return out;
  }

 private:
  Bytes HashDf(const Bytes& input) {
    Bytes out;
    const Bytes bits = standard_ ? Bytes{0, 0, uint8_t(seedBits_ >> 8), uint8_t(seedBits_)}
                                 : Bytes{uint8_t(seedBits_), uint8_t(seedBits_ >> 8), 0, 0};
    for (uint8_t i = 1; out.size() < s_; ++i) {
      const Bytes value = h_.hash(Cat({{i}, bits, input}));
      out.insert(out.end(), value.begin(), value.end());
    }
    out.resize(s_);
    return out;
  }
  void Derive(const Bytes& material) {
    v_ = HashDf(material);
    c_ = HashDf(Cat({{0x00}, v_}));
    counter_ = 1;
    vChanged_ = true;
  }
  // The counter as a number in the model's byte order.
  Bytes Number(uint32_t value) const {
    Bytes b = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    if (standard_) std::reverse(b.begin(), b.end());
    return b;
  }
  // x := x + y modulo 2^(8 |x|), y aligned at the least significant end.
  void Add(Bytes& x, const Bytes& y) const {
    uint32_t carry = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      uint8_t& xi = standard_ ? x[x.size() - 1 - i] : x[i];
      const uint32_t yi = i < y.size() ? (standard_ ? y[y.size() - 1 - i] : y[i]) : 0;
      const uint32_t sum = xi + yi + carry;
      xi = uint8_t(sum);
      carry = sum >> 8;
    }
  }

  HashModel h_;
  EntropyCacheModel entropy_;
  bool standard_;
  uint32_t seedBits_ = 0, s_ = 0;
  Bytes v_, c_, block_;
  bool vChanged_ = true;
};

}  // namespace cryptolib::test
