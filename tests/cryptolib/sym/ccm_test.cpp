// CCM (SP 800-38C, RFC 3610) assembled from the library's two pieces: the
// CBC-MAC (AES-CBC in the MAC category) over B0, the encoded additional data
// and the payload, and the CCM counter object, whose first keystream block
// S_0 masks the tag. Checked against the CAVP CCM files and OpenSSL's AES-CCM.
#include <gtest/gtest.h>

#include "aead_test_util.h"
#include "cavp_file.h"

namespace {

using namespace symtest;
using vytest::Oracle;

// B0 || encoded additional data || payload, each part zero-padded to 16 bytes.
Bytes Formatted(const Bytes& nonce, const Bytes& aad, const Bytes& payload, size_t tagLength) {
  const size_t q = 15 - nonce.size();
  Bytes b(16, 0);
  b[0] = static_cast<uint8_t>((aad.empty() ? 0 : 64) + 8 * ((tagLength - 2) / 2) + (q - 1));
  std::copy(nonce.begin(), nonce.end(), b.begin() + 1);
  for (size_t i = 0; i < q && i < 8; ++i) b[15 - i] = static_cast<uint8_t>(payload.size() >> (8 * i));
  if (!aad.empty()) {  // lengths below 2^16 - 2^8: two bytes
    b.push_back(static_cast<uint8_t>(aad.size() >> 8));
    b.push_back(static_cast<uint8_t>(aad.size()));
    b.insert(b.end(), aad.begin(), aad.end());
    b.resize((b.size() + 15) / 16 * 16, 0);
  }
  b.insert(b.end(), payload.begin(), payload.end());
  b.resize((b.size() + 15) / 16 * 16, 0);
  return b;
}

// The CBC-MAC: the last block of the MAC object's chain under the zero IV.
Bytes CbcMac(const Bytes& key, const Bytes& data) {
  auto mac = New(Code(cryptolib::symcode::kCategoryMac, cryptolib::symcode::kModeCbc, AesByte(key.size())));
  if (!mac || mac->SetKey(key.data(), static_cast<uint32_t>(key.size() * 8), 1) != 0 || mac->SetIV(nullptr, 0) != 0)
    return {};
  Bytes chain(data.size());
  if (mac->ProcessBlocks(chain.data(), data.data(), static_cast<uint32_t>(data.size() / 16)) != 0) return {};
  return Bytes(chain.end() - 16, chain.end());
}

// The counter object: the first block against S_0, then the data from S_1.
bool CcmCounter(const Bytes& key, const Bytes& nonce, Bytes& tagBlock, Bytes& data) {
  auto ctr = New(Code(cryptolib::symcode::kCategoryCipher, cryptolib::symcode::kModeCcm, AesByte(key.size())));
  if (!ctr || ctr->SetKey(key.data(), static_cast<uint32_t>(key.size() * 8), 1) != 0 ||
      ctr->SetIV(nonce.data(), static_cast<uint32_t>(nonce.size())) != 0)
    return false;
  if (ctr->ProcessBlocks(tagBlock.data(), tagBlock.data(), 1) != 0) return false;
  if (data.empty()) return true;
  uint32_t written = 0;
  return ctr->Final(data.data(), &written, data.data(), static_cast<uint32_t>(data.size()), 8, 0) == 0 &&
         written == data.size();
}

// Ciphertext || encrypted tag.
Bytes CcmSeal(const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& payload, size_t t) {
  Bytes tag = CbcMac(key, Formatted(nonce, aad, payload, t));
  Bytes data = payload;
  if (tag.empty() || !CcmCounter(key, nonce, tag, data)) return {};
  data.insert(data.end(), tag.begin(), tag.begin() + static_cast<long>(t));
  return data;
}

// The payload, or false when the tag does not match.
bool CcmOpen(const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& sealed, size_t t, Bytes& payload) {
  payload.assign(sealed.begin(), sealed.end() - static_cast<long>(t));
  Bytes tag(16, 0);
  std::copy(sealed.end() - static_cast<long>(t), sealed.end(), tag.begin());
  if (!CcmCounter(key, nonce, tag, payload)) return false;
  const Bytes expected = CbcMac(key, Formatted(nonce, aad, payload, t));
  return !expected.empty() && std::equal(tag.begin(), tag.begin() + static_cast<long>(t), expected.begin());
}

Bytes Prefix(const std::string& hex, const std::string& length) {
  Bytes b = Hex(hex);
  b.resize(std::stoul(length));
  return b;
}

// OpenSSL's AES-CCM seal: ciphertext || tag.
bool OpensslCcm(const char* name, const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& msg, size_t t,
                Bytes& out) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  if (cipher == nullptr) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  out.assign(msg.size() + t + 16, 0);
  int n = 0, m = 0;
  bool ok = EVP_EncryptInit_ex2(ctx, cipher, nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(t), nullptr) == 1 &&
            EVP_EncryptInit_ex2(ctx, nullptr, key.data(), nonce.data(), nullptr) == 1 &&
            EVP_EncryptUpdate(ctx, nullptr, &n, nullptr, static_cast<int>(msg.size())) == 1;
  if (ok && !aad.empty()) ok = EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size())) == 1;
  // The payload call computes the tag, also for an empty payload (a non-null pointer).
  const uint8_t none = 0;
  ok = ok && EVP_EncryptUpdate(ctx, out.data(), &n, msg.empty() ? &none : msg.data(), static_cast<int>(msg.size())) == 1;
  ok = ok && EVP_EncryptFinal_ex(ctx, out.data() + n, &m) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(t), out.data() + n + m) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  out.resize(ok ? static_cast<size_t>(n + m) + t : 0);
  return ok;
}

TEST(AesCcm, Sp80038cCavpFiles) {
  VY_NEED_ORACLE(Oracle::kCryptographyVectors);
  size_t checked = 0;
  for (const char* kind : {"VADT", "VNT", "VPT", "VTT", "DVPT"}) {
    for (const char* bits : {"128", "192", "256"}) {
      const std::string name = std::string(kind) + bits + ".rsp";
      const auto records = ReadCavp(std::string(VY_CRYPTOGRAPHY_VECTORS) + "/ciphers/AES/CCM/" + name);
      ASSERT_GE(records.size(), 70u) << name;
      for (const auto& r : records) {
        const Bytes key = Hex(r.at("Key")), nonce = Hex(r.at("Nonce")), ct = Hex(r.at("CT"));
        const Bytes aad = Prefix(r.at("Adata"), r.at("Alen"));
        const size_t t = std::stoul(r.at("Tlen"));
        const std::string where = name + " Count " + r.at("Count");
        Bytes payload;
        const bool opened = CcmOpen(key, nonce, aad, ct, t, payload);
        if (r.count("Result") && r.at("Result").rfind("Fail", 0) == 0) {
          EXPECT_FALSE(opened) << where;
          continue;
        }
        const Bytes expected = Prefix(r.at("Payload"), r.at("Plen"));
        EXPECT_TRUE(opened) << where;
        EXPECT_EQ(ToHex(payload), ToHex(expected)) << where;
        EXPECT_EQ(ToHex(CcmSeal(key, nonce, aad, expected, t)), ToHex(ct)) << where;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 2400u);  // every encryption vector and the decryption vectors that pass
}

// RFC 3610 packet vector 1 (8-byte tag, 13-byte nonce, 8 bytes of header).
TEST(AesCcm, Rfc3610PacketVector1) {
  const Bytes key = Hex("c0c1c2c3c4c5c6c7c8c9cacbcccdcecf"), nonce = Hex("00000003020100a0a1a2a3a4a5");
  const Bytes packet = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e");
  const Bytes header(packet.begin(), packet.begin() + 8), payload(packet.begin() + 8, packet.end());
  EXPECT_EQ(ToHex(CcmSeal(key, nonce, header, payload, 8)),
            ToHex(Hex("588c979a61c663d2f066d0c2c0f989806d5f6b61dac38417e8d12cfdf926e0")));
}

// Every tag length, nonces of 7 to 13 bytes, no and odd additional data.
TEST(AesCcm, MatchesOpensslOnRandomMessages) {
  const char* names[] = {"AES-128-CCM", "AES-192-CCM", "AES-256-CCM"};
  for (uint32_t size = 0; size < 3; ++size) {
    for (size_t t : {4u, 6u, 8u, 10u, 12u, 14u, 16u}) {
      for (size_t n = 7; n <= 13; n += 3) {
        const Bytes key = RandomBytes(16 + 8 * size), nonce = RandomBytes(n);
        const Bytes aad = RandomBytes(vytest::NextRandom() % 40), msg = RandomBytes(vytest::NextRandom() % 90);
        Bytes expected;
        ASSERT_TRUE(OpensslCcm(names[size], key, nonce, aad, msg, t, expected))
            << names[size] << " t=" << t << " n=" << n << " aad=" << aad.size() << " msg=" << msg.size();
        EXPECT_EQ(ToHex(CcmSeal(key, nonce, aad, msg, t)), ToHex(expected)) << names[size] << " t=" << t << " n=" << n;
      }
    }
  }
}

}  // namespace
