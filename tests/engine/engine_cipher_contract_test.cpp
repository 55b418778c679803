// Every cipher record the engine serves, held to EVP's output contract: a
// caller gives an update its input plus the declared block less one byte
// (a padded decryption the whole block), and the final call one block, and
// nothing more. The EVP caller here sizes
// every buffer exactly so (a guard follows each, inaccessible under
// valgrind, where the CTest entry test_engine_glue.memcheck.* runs the case)
// over random messages in random calls, padding on and off, both
// directions; a record refuses exactly what its block cannot serve within
// the contract, and a refused call writes nothing. OpenSSL's PEM writer of
// traditional keys with every record, in the same valgrind run. Then the
// openssl command: `pkey -traditional` with every record it can name (under
// valgrind for one record of each path through the engine), and the `enc`
// round trip of the ECB records for every length 0 to 40.
#include <gtest/gtest.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MAKE_MEM_NOACCESS(address, length) ((void)(address), (void)(length))
#define VALGRIND_MAKE_MEM_DEFINED(address, length) ((void)(address), (void)(length))
#endif

#include "tests/engine/engine_cipher_calls.h"
#include "tests/engine/engine_evp.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

namespace {

using enginetest::Bytes;
using enginetest::CipherCall;
using enginetest::Engine;
using vytest::ToHex;

constexpr size_t kGuardBytes = 64;
constexpr uint8_t kUnwritten = 0xA5;

// A heap block of exactly `size` bytes, as an EVP caller allocates it, and a
// guard after it that only an overflow reaches (valgrind reports any access).
class ExactBuffer {
 public:
  explicit ExactBuffer(size_t size, const uint8_t* from = nullptr)
      : size_(size), bytes_(new uint8_t[size + kGuardBytes]) {
    std::memset(bytes_.get(), kUnwritten, size + kGuardBytes);
    if (from != nullptr && size > 0) std::memcpy(bytes_.get(), from, size);
    VALGRIND_MAKE_MEM_NOACCESS(bytes_.get() + size, kGuardBytes);
  }
  ~ExactBuffer() { VALGRIND_MAKE_MEM_DEFINED(bytes_.get() + size_, kGuardBytes); }
  ExactBuffer(const ExactBuffer&) = delete;
  ExactBuffer& operator=(const ExactBuffer&) = delete;

  uint8_t* data() { return bytes_.get(); }
  bool GuardIntact() const {
    VALGRIND_MAKE_MEM_DEFINED(bytes_.get() + size_, kGuardBytes);
    const bool intact = AllUnwritten(size_, kGuardBytes);
    VALGRIND_MAKE_MEM_NOACCESS(bytes_.get() + size_, kGuardBytes);
    return intact;
  }
  bool Unwritten() const { return AllUnwritten(0, size_); }

 private:
  bool AllUnwritten(size_t from, size_t length) const {
    bool intact = true;
    for (size_t i = from; i < from + length; ++i) intact = intact && bytes_[i] == kUnwritten;
    return intact;
  }

  size_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
};

constexpr size_t kAllSucceed = std::numeric_limits<size_t>::max();
constexpr size_t kDataDecide = kAllSucceed - 1;

// Where a run must stop: the index of the refused call (the number of
// updates for the final call), kAllSucceed, or kDataDecide for a padded
// decryption of random bytes, whose padding may or may not check.
size_t ExpectedStop(const EVP_CIPHER* cipher, bool padding, bool randomCiphertext, const std::vector<size_t>& calls) {
  const size_t block = enginetest::WorkingBlock(cipher);
  size_t total = 0;
  for (size_t n : calls) total += n;
  if (enginetest::TakesWholeBlocksOnly(cipher)) {
    if (padding) return 0;
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] % block != 0) return i;
    return kAllSucceed;
  }
  if (block == 1) return kAllSucceed;
  if (!padding) return total % block == 0 ? kAllSucceed : calls.size();
  if (!randomCiphertext) return kAllSucceed;
  return total > 0 && total % block == 0 ? kDataDecide : calls.size();
}

// Random call lengths: whole blocks of the record's working block or any
// length, 1 to 4 calls.
std::vector<size_t> RandomCalls(size_t block) {
  std::vector<size_t> calls(1 + vytest::NextRandom() % 4);
  for (size_t& n : calls)
    n = vytest::NextRandom() % 2 == 0 ? block * (vytest::NextRandom() % 4) : vytest::NextRandom() % (2 * block + 9);
  return calls;
}

struct ExactRun {
  size_t stoppedAt = kAllSucceed;  // the refused call, as in ExpectedStop
  Bytes output;
};

// `data` through a context of the call, in updates of the given lengths and
// the final call, each with exactly the output EVP documents; every call is
// checked against the contract as it returns.
ExactRun RunExactly(const CipherCall& call, const Bytes& data, const std::vector<size_t>& calls) {
  ExactRun run;
  EVP_CIPHER_CTX* ctx = enginetest::NewCipherContext(call);
  EXPECT_NE(ctx, nullptr);
  if (ctx == nullptr) return {0, {}};
  const size_t declared = size_t(EVP_CIPHER_block_size(call.cipher));
  size_t from = 0;
  for (size_t i = 0; i <= calls.size(); ++i) {
    const bool isFinal = i == calls.size();
    const size_t length = isFinal ? 0 : calls[i];
    // An update may write its input and the block less one byte; a padded
    // decryption one byte more, as it holds back a whole block.
    const size_t slack = call.padding && !call.encrypt && declared > 1 ? declared : declared - 1;
    const size_t room = isFinal ? declared : length + slack;
    ExactBuffer in(length, data.data() + from), out(room);
    from += length;
    int written = -1;
    const int ok = isFinal ? EVP_CipherFinal_ex(ctx, out.data(), &written)
                         : EVP_CipherUpdate(ctx, out.data(), &written, in.data(), int(length));
    SCOPED_TRACE(isFinal ? std::string("final call") : "update " + std::to_string(i));
    EXPECT_TRUE(out.GuardIntact()) << "wrote past the " << room << " bytes EVP gives";
    EXPECT_TRUE(in.GuardIntact());
    if (ok != 1) {
      EXPECT_TRUE(out.Unwritten()) << "a refused call wrote";
      run.stoppedAt = i;
      break;
    }
    EXPECT_GE(written, 0);
    EXPECT_LE(size_t(written), room);
    if (written > 0 && size_t(written) <= room) run.output.insert(run.output.end(), out.data(), out.data() + written);
  }
  EVP_CIPHER_CTX_free(ctx);
  ERR_clear_error();
  return run;
}

std::string Describe(bool encrypt, bool padding, const std::vector<size_t>& calls) {
  std::ostringstream text;
  text << (encrypt ? "encrypt" : "decrypt") << (padding ? ", padding on" : ", padding off") << ", calls";
  for (size_t n : calls) text << ' ' << n;
  return text.str();
}

class EngineCipherContract : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Engine(), nullptr) << "the engine did not load";
    ERR_clear_error();
  }
};

// Every record, padding on and off, six random messages each: encrypted in
// random calls and decrypted back in others (random bytes when encryption
// was refused). The run seed replays them (VY_TEST_SEED).
TEST_F(EngineCipherContract, EvpCallerWithExactBuffers) {
  const std::vector<const EVP_CIPHER*> records = enginetest::EveryCipherRecord();
  ASSERT_EQ(records.size(), 28u);
  enginetest::StderrCapture quiet;  // the refusals' log lines
  for (const EVP_CIPHER* cipher : records) {
    ASSERT_NE(cipher, nullptr);
    SCOPED_TRACE(OBJ_nid2sn(EVP_CIPHER_nid(cipher)));
    ASSERT_LE(EVP_CIPHER_block_size(cipher), EVP_MAX_BLOCK_LENGTH);
    if (EVP_CIPHER_mode(cipher) == EVP_CIPH_ECB_MODE) {
      EXPECT_EQ(EVP_CIPHER_iv_length(cipher), 0) << "an ECB record takes no IV";
    }
    const size_t block = enginetest::WorkingBlock(cipher);
    for (bool padding : {false, true}) {
      for (int trial = 0; trial < 6; ++trial) {
        CipherCall call = enginetest::RandomCall(cipher, padding);
        const std::vector<size_t> encryptCalls = RandomCalls(block);
        size_t length = 0;
        for (size_t n : encryptCalls) length += n;
        const Bytes message = enginetest::RandomBytes(length);
        const ExactRun sealed = RunExactly(call, message, encryptCalls);
        EXPECT_EQ(sealed.stoppedAt, ExpectedStop(cipher, padding, false, encryptCalls))
            << Describe(true, padding, encryptCalls);

        const bool encrypted = sealed.stoppedAt == kAllSucceed;
        const Bytes ciphertext = encrypted ? sealed.output : enginetest::RandomBytes(length);
        std::vector<size_t> decryptCalls = RandomCalls(block);
        size_t covered = 0;
        for (size_t& n : decryptCalls) covered += n = std::min(n, ciphertext.size() - covered);
        decryptCalls.back() += ciphertext.size() - covered;
        call.encrypt = false;
        const ExactRun opened = RunExactly(call, ciphertext, decryptCalls);
        const size_t expected = ExpectedStop(cipher, padding, !encrypted, decryptCalls);
        if (expected != kDataDecide) {
          EXPECT_EQ(opened.stoppedAt, expected) << Describe(false, padding, decryptCalls);
        }
        if (encrypted && opened.stoppedAt == kAllSucceed) {
          EXPECT_EQ(ToHex(opened.output), ToHex(message)) << Describe(false, padding, decryptCalls);
        }
      }
    }
  }
  quiet.Stop();
}

// The reason OpenSSL's PEM writer (`openssl pkey -traditional`) gives for a
// record that cannot encrypt a key there, or null when it can: the writer
// takes no cipher without an IV, the records whose IV is longer than EVP's
// get it only through the engine's control, and the whole-block records
// cannot pad.
const char* PemRefusal(const EVP_CIPHER* cipher) {
  if (EVP_CIPHER_iv_length(cipher) == 0) return "unsupported cipher";
  if (enginetest::TakesWholeBlocksOnly(cipher)) return "cipher cannot pad";
  if ((EVP_CIPHER_flags(cipher) & EVP_CIPH_CUSTOM_IV) != 0) return "cipher iv not set";
  return nullptr;
}

// The path a record takes when the PEM writer encrypts with it: one of the
// refusals, or written through EVP's buffering and padding, or straight
// through a one-byte block.
std::string PemPath(const EVP_CIPHER* cipher) {
  if (const char* reason = PemRefusal(cipher)) return reason;
  return EVP_CIPHER_block_size(cipher) > 1 ? "padded by EVP" : "one-byte block";
}

// The PEM writer of `openssl pkey -traditional`, in this process, with every
// record (the valgrind run covers them all in one process): a key is
// written and, where OpenSSL's reader finds the record by name, reads back;
// or it is refused with the reason, nothing written.
TEST_F(EngineCipherContract, PemTraditionalEveryRecord) {
  EVP_PKEY* key = EVP_RSA_gen(512);
  ASSERT_NE(key, nullptr);
  enginetest::StderrCapture quiet;  // the refusals' log lines
  for (const EVP_CIPHER* cipher : enginetest::EveryCipherRecord()) {
    ASSERT_NE(cipher, nullptr);
    const std::string name = OBJ_nid2sn(EVP_CIPHER_nid(cipher));
    SCOPED_TRACE(name);
    BIO* pem = BIO_new(BIO_s_mem());
    ERR_clear_error();
    const int written =
        PEM_write_bio_PrivateKey_traditional(pem, key, cipher, (unsigned char*)"x", 1, nullptr, nullptr);
    char* text = nullptr;
    const long length = BIO_get_mem_data(pem, &text);
    const std::string stored(text != nullptr ? text : "", size_t(length));
    if (const char* reason = PemRefusal(cipher)) {
      EXPECT_EQ(written, 0);
      EXPECT_TRUE(enginetest::ErrorQueueHolds(reason)) << reason;
      BIO_free(pem);
      continue;
    }
    ASSERT_EQ(written, 1) << ERR_error_string(ERR_get_error(), nullptr);
    EXPECT_NE(stored.find("DEK-Info: " + name + ","), std::string::npos) << stored;
    if (EVP_get_cipherbyname(name.c_str()) == cipher) {
      EVP_PKEY* back = PEM_read_bio_PrivateKey(pem, nullptr, nullptr, (void*)"x");
      EXPECT_NE(back, nullptr);
      if (back != nullptr) {
        EXPECT_EQ(EVP_PKEY_eq(back, key), 1);
      }
      EVP_PKEY_free(back);
    }
    BIO_free(pem);
    ERR_clear_error();
  }
  quiet.Stop();
  EVP_PKEY_free(key);
}

// A suite of its own, so that its runs go beside the other tests.
class EnginePkeyTraditional : public EngineCipherContract {};

// `openssl pkey -traditional -<record>` for each of the 20 records the
// command can name: the key written reads back as it went in, or the
// command refuses with the engine's or OpenSSL's reason and writes no key.
// One record of each path through the engine runs under valgrind (four
// processes at a time), which must report nothing: a valgrind run of the
// command costs seconds of processor time, and the memcheck run of
// PemTraditionalEveryRecord covers the same writer for every record.
TEST_F(EnginePkeyTraditional, EveryRecord) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  VY_NEED_ORACLE(vytest::Oracle::kValgrind);
  const std::string folder = enginetest::TempPath("pkey_");
  const std::string key = folder + "key.pem", reference = folder + "reference.pem";
  auto made = enginetest::RunCommand("openssl genrsa -out " + key + " 1024 && openssl pkey -in " + key +
                                     " -out " + reference);
  ASSERT_EQ(made.status, 0) << made.output;
  const int* nids = nullptr;
  const int count = ENGINE_get_ciphers(Engine())(Engine(), nullptr, &nids, 0);
  ASSERT_EQ(count, 20);
  std::string runs;  // "<name> <1 under valgrind, else 0>" a line
  std::map<std::string, std::string> checkedPaths;
  for (int i = 0; i < count; ++i) {
    const std::string name = OBJ_nid2sn(nids[i]);
    const bool underValgrind = checkedPaths.emplace(PemPath(ENGINE_get_cipher(Engine(), nids[i])), name).second;
    runs += name + (underValgrind ? " 1\n" : " 0\n");
  }
  ASSERT_EQ(checkedPaths.size(), 5u);
  // Each run writes <folder>enc_<name>.pem, its output to <folder>log_<name>
  // and its status line "<name> <status>"; a key written is read back to
  // <folder>back_<name>.pem.
  const std::string run =
      "n=\"$1\"; v=; [ \"$2\" = 1 ] && v=\"valgrind -q --leak-check=no --error-exitcode=99\"; timeout 600 $v "
      "openssl pkey -engine velmar_engine -in " + key + " -traditional -\"$n\" -passout pass:x -out " + folder +
      "enc_\"$n\".pem > " + folder + "log_\"$n\" 2>&1; s=$?; echo \"$n $s\"; [ $s = 0 ] && openssl pkey -engine "
      "velmar_engine -in " + folder + "enc_\"$n\".pem -passin pass:x -out " + folder + "back_\"$n\".pem >> " +
      folder + "log_\"$n\" 2>&1; true";
  enginetest::WriteFile(folder + "runs", enginetest::AsciiBytes(runs));
  const auto result = enginetest::RunCommand("xargs -P 4 -n 2 sh -c '" + run + "' sh < " + folder + "runs");
  std::map<std::string, int> statuses;
  std::istringstream lines(result.output);
  for (std::string name; lines >> name;) lines >> statuses[name];
  const Bytes expectedKey = vytest::FileBytes(reference);
  ASSERT_FALSE(expectedKey.empty());
  int written = 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = OBJ_nid2sn(nids[i]);
    SCOPED_TRACE(name);
    const Bytes log = vytest::FileBytes(folder + "log_" + name);
    const std::string logText(log.begin(), log.end());
    ASSERT_EQ(statuses.count(name), 1u) << result.output;
    EXPECT_NE(statuses[name], 99) << "valgrind reported errors:\n" << logText;
    const Bytes encrypted = vytest::FileBytes(folder + "enc_" + name + ".pem");
    const std::string encryptedText(encrypted.begin(), encrypted.end());
    if (const char* reason = PemRefusal(ENGINE_get_cipher(Engine(), nids[i]))) {
      EXPECT_NE(statuses[name], 0) << logText;
      EXPECT_NE(logText.find(reason), std::string::npos) << logText;
      EXPECT_EQ(encryptedText.find("BEGIN"), std::string::npos) << encryptedText;
      continue;
    }
    EXPECT_EQ(statuses[name], 0) << logText;
    EXPECT_NE(encryptedText.find("DEK-Info: " + name + ","), std::string::npos) << encryptedText;
    EXPECT_EQ(vytest::FileBytes(folder + "back_" + name + ".pem"), expectedKey) << logText;
    ++written;
  }
  EXPECT_EQ(written, 6);  // GOST 28147 CFB and CTR, Kalyna-128 CBC, CFB, OFB and CTR
}

// `openssl enc` with each ECB record, its key and no IV, for every message
// of 0 to 40 bytes: with padding on a record whose block EVP holds encrypts
// to the padded message's ECB blocks and decrypts back; with -nopad whole
// blocks round trip and a partial block is refused. The whole-block records
// (Kalyna-256 and -512) refuse padding at any length; they run the lengths
// around their block only.
TEST_F(EngineCipherContract, EncRoundTripEveryLength) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const std::string folder = enginetest::TempPath("enc_");
  const Bytes data = enginetest::RandomBytes(40);
  enginetest::WriteFile(folder + "data", data);
  struct Case {
    const EVP_CIPHER* cipher;
    std::string name, prefix;
    bool padding;
    Bytes key;
    std::string lengths;
  };
  std::vector<Case> cases;
  std::string script;
  const int* nids = nullptr;
  const int count = ENGINE_get_ciphers(Engine())(Engine(), nullptr, &nids, 0);
  for (int i = 0; i < count; ++i) {
    const EVP_CIPHER* cipher = ENGINE_get_cipher(Engine(), nids[i]);
    if (EVP_CIPHER_mode(cipher) != EVP_CIPH_ECB_MODE) continue;
    for (bool padding : {true, false}) {
      Case c{cipher, OBJ_nid2sn(nids[i]), "", padding, enginetest::RandomBytes(size_t(EVP_CIPHER_key_length(cipher))),
             "$(seq 0 40)"};
      if (enginetest::TakesWholeBlocksOnly(cipher)) {
        const size_t block = enginetest::WorkingBlock(cipher);
        c.lengths = "0 1 40";
        if (block <= 40) c.lengths += " " + std::to_string(block - 1) + " " + std::to_string(block);
      }
      c.prefix = folder + c.name + (padding ? "_pad_" : "_nopad_");
      const std::string command = "openssl enc -engine velmar_engine" + std::string(padding ? "" : " -nopad") +
                                  " -" + c.name + " -K " + ToHex(c.key);
      // One shell loop a case, the cases side by side; "<prefix> <length>
      // <encrypt status> <decrypt status>" a length (decryption only after
      // an encryption).
      script += "(for n in " + c.lengths + "; do p=" + c.prefix + "$n; head -c $n " + folder + "data > $p.in; " +
                command + " -e -in $p.in -out $p.enc > $p.log 2>&1; e=$?; d=-; [ $e = 0 ] && { " + command +
                " -d -in $p.enc -out $p.back >> $p.log 2>&1; d=$?; }; echo \"" + c.prefix +
                " $n $e $d\"; done) > " + c.prefix + "status &\n";
      cases.push_back(c);
    }
  }
  ASSERT_EQ(cases.size(), 8u);  // GOST 28147 and the three Kalyna ECB records
  script += "wait\n";
  enginetest::WriteFile(folder + "script", enginetest::AsciiBytes(script));
  const auto result = enginetest::RunCommand("timeout 600 sh " + folder + "script");
  ASSERT_EQ(result.status, 0) << result.output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.padding ? " padding on" : " -nopad"));
    const size_t block = enginetest::WorkingBlock(c.cipher);
    const Bytes status = vytest::FileBytes(c.prefix + "status");
    std::istringstream lines(std::string(status.begin(), status.end()));
    size_t checked = 0;
    for (std::string prefix, decrypted; lines >> prefix;) {
      size_t n = 0;
      int encrypted = -1;
      lines >> n >> encrypted >> decrypted;
      SCOPED_TRACE("length " + std::to_string(n));
      const Bytes log = vytest::FileBytes(c.prefix + std::to_string(n) + ".log");
      const std::string logText(log.begin(), log.end());
      const Bytes message(data.begin(), data.begin() + long(n));
      const bool refused = enginetest::TakesWholeBlocksOnly(c.cipher) ? c.padding || n % block != 0
                                                                      : !c.padding && n % block != 0;
      ++checked;
      if (refused) {
        EXPECT_NE(encrypted, 0) << logText;
        const bool explained = logText.find("cipher cannot pad") != std::string::npos ||
                               logText.find("data not multiple of block length") != std::string::npos ||
                               logText.find("cipher input not whole blocks") != std::string::npos;
        EXPECT_TRUE(explained) << logText;
        continue;
      }
      ASSERT_EQ(encrypted, 0) << logText;
      EXPECT_EQ(decrypted, "0") << logText;
      // The ciphertext: the message, PKCS#7-padded when padding is on, in
      // ECB blocks as the record gives them with padding off.
      Bytes blocks = message;
      if (c.padding) blocks.resize(n + block - n % block, uint8_t(block - n % block));
      const auto expected = enginetest::Crypt({c.cipher, Engine(), true, c.key}, blocks);
      ASSERT_TRUE(expected.has_value());
      EXPECT_EQ(ToHex(vytest::FileBytes(c.prefix + std::to_string(n) + ".enc")), ToHex(*expected));
      EXPECT_EQ(ToHex(vytest::FileBytes(c.prefix + std::to_string(n) + ".back")), ToHex(message));
    }
    EXPECT_EQ(checked, enginetest::TakesWholeBlocksOnly(c.cipher) ? (block <= 40 ? 5u : 3u) : 41u) << result.output;
  }
}

}  // namespace
