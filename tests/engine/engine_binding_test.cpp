// The engine's entry points and two binding stages, as OpenSSL's dynamic
// engine, its CONF module and the openssl command drive them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/engine_evp.h"
#include "tests/engine/engine_loading.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace {

using enginetest::EnginePath;
using enginetest::LoadDynamic;

constexpr const char* kFinalName = "VyEngine 1.0.7 VyPlus v2.5.6.9";

TEST(EngineBinding, VersionCheck) {
  void* module = dlopen(EnginePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using VCheck = unsigned long (*)(unsigned long);
  auto vCheck = reinterpret_cast<VCheck>(dlsym(module, "v_check"));
  ASSERT_NE(vCheck, nullptr);
  const struct {
    unsigned long offered, answer;
  } cases[] = {{0x2FFFF, 0}, {0x30000, 0x30000}, {0x30001, 0x30000}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(vCheck(c.offered), c.answer) << std::hex << c.offered;
  // Only the two entry points are exported.
  EXPECT_EQ(dlsym(module, "_ZN6velmar4bindEP9engine_stPKc"), nullptr);
  EXPECT_NE(dlsym(module, "bind_engine"), nullptr);
}

TEST(EngineBinding, StagesByIdentifier) {
  const struct {
    const char* id;
    const char* name;
    bool secondStage;
  } cases[] = {
      {nullptr, kFinalName, true},
      {"velmar_engine", kFinalName, true},
      {"another_engine", "Velmar+ engine", false},
  };
  for (const auto& c : cases) {
    const std::string label = c.id != nullptr ? c.id : "(null)";
    ERR_clear_error();
    enginetest::StderrCapture capture;
    ENGINE* e = LoadDynamic(EnginePath(), c.id);
    const std::string log = capture.Stop();
    ASSERT_NE(e, nullptr) << label;
    EXPECT_STREQ(ENGINE_get_id(e), "velmar_engine") << label;
    EXPECT_STREQ(ENGINE_get_name(e), c.name) << label;
    EXPECT_NE(ENGINE_get_RAND(e), nullptr) << label;
    EXPECT_EQ(ENGINE_get_digests(e) != nullptr, c.secondStage) << label;
    EXPECT_EQ(ENGINE_get_ciphers(e) != nullptr, c.secondStage) << label;
    EXPECT_EQ(ENGINE_get_pkey_meths(e) != nullptr, c.secondStage) << label;
    EXPECT_EQ(ENGINE_get_pkey_asn1_meths(e) != nullptr, c.secondStage) << label;
    EXPECT_EQ(ENGINE_get_init_function(e) != nullptr, c.secondStage) << label;
    // The RSA and EC key methods come with the first stage.
    EXPECT_NE(ENGINE_get_RSA(e), nullptr) << label;
    EXPECT_NE(ENGINE_get_EC(e), nullptr) << label;
    // A refused second stage logs only the first stage's line and queues nothing.
    EXPECT_EQ(ERR_peek_error(), 0ul) << label;
    if (c.secondStage) {
      EXPECT_EQ(log, "") << label;
    } else {
      EXPECT_NE(log.find("][E]["), std::string::npos) << log;
      EXPECT_NE(log.find("] bind_dstu failed\n"), std::string::npos) << log;
      EXPECT_EQ(log.find("bind_dstu->"), std::string::npos) << log;
      EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
    }
    ENGINE_free(e);
  }
}

// OpenSSL binds one live engine per module through "dynamic"; a second
// engine structure is bound here by calling the entry point directly.
TEST(EngineBinding, SecondEngineKeepsTheFirstName) {
  ENGINE* first = LoadDynamic(EnginePath(), nullptr);
  ASSERT_NE(first, nullptr);
  const char* firstName = ENGINE_get_name(first);
  void* module = dlopen(EnginePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  auto bindEngine = reinterpret_cast<int (*)(ENGINE*, const char*, const dynamic_fns*)>(dlsym(module, "bind_engine"));
  ASSERT_NE(bindEngine, nullptr);
  dynamic_fns fns{};
  fns.static_state = ENGINE_get_static_state();
  CRYPTO_get_mem_functions(&fns.mem_fns.malloc_fn, &fns.mem_fns.realloc_fn, &fns.mem_fns.free_fn);
  ENGINE* second = ENGINE_new();
  ASSERT_EQ(bindEngine(second, "velmar_engine", &fns), 1);
  EXPECT_STREQ(ENGINE_get_name(second), kFinalName);
  EXPECT_EQ(ENGINE_get_name(first), firstName);
  EXPECT_STREQ(firstName, kFinalName);
  ENGINE_free(second);
  ENGINE_free(first);
  dlclose(module);
}

// Thirteen digests and twenty national ciphers are listed; DES and triple
// DES are served when asked by identifier but not listed; the key-pair and
// ASN.1 methods of dstu4145le and dstu4145be are listed, each identifier
// with a record of its own (OpenSSL frees every listed record), and no
// other key type is routed to the engine.
TEST(EngineBinding, SelectorsServeWhatTheEngineHas) {
  ENGINE* e = LoadDynamic(EnginePath(), nullptr);
  ASSERT_NE(e, nullptr);
  const int* nids = nullptr;
  EXPECT_EQ(ENGINE_get_digests(e)(e, nullptr, &nids, 0), 13);
  EXPECT_EQ(ENGINE_get_ciphers(e)(e, nullptr, &nids, 0), 20);
  for (int i = 0; i < 20; ++i) EXPECT_NE(nids[i], NID_des_ede3_cbc);
  const int dstu[2] = {NID_dstu4145le, NID_dstu4145be};
  ASSERT_EQ(ENGINE_get_pkey_meths(e)(e, nullptr, &nids, 0), 2);
  EXPECT_EQ(std::vector<int>(nids, nids + 2), std::vector<int>(dstu, dstu + 2));
  ASSERT_EQ(ENGINE_get_pkey_asn1_meths(e)(e, nullptr, &nids, 0), 2);
  EXPECT_EQ(std::vector<int>(nids, nids + 2), std::vector<int>(dstu, dstu + 2));
  EVP_PKEY_ASN1_METHOD* asn1[2] = {};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ENGINE_get_pkey_asn1_meths(e)(e, &asn1[i], &nids, dstu[i]), 1);
    int id = 0;
    ASSERT_EQ(EVP_PKEY_asn1_get0_info(&id, nullptr, nullptr, nullptr, nullptr, asn1[i]), 1);
    EXPECT_EQ(id, NID_dstu4145le) << "both give dstu4145le keys";
  }
  EXPECT_NE(asn1[0], asn1[1]);
  const EVP_MD* md = nullptr;
  EXPECT_EQ(ENGINE_get_digests(e)(e, &md, &nids, 0), 1);  // identifier 0: the list
  EXPECT_EQ(ENGINE_get_digests(e)(e, &md, nullptr, 0), -1);
  for (int nid : {NID_sha1, NID_sha256, NID_sha512}) {
    md = nullptr;
    EXPECT_EQ(ENGINE_get_digests(e)(e, &md, &nids, nid), 1) << nid;
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(EVP_MD_type(md), nid);
  }
  md = nullptr;
  EXPECT_EQ(ENGINE_get_digests(e)(e, &md, &nids, NID_md5), 0);
  EXPECT_EQ(md, nullptr);
  const EVP_CIPHER* cipher = nullptr;
  EXPECT_EQ(ENGINE_get_ciphers(e)(e, &cipher, &nids, NID_des_ede3_cbc), 1);
  ASSERT_NE(cipher, nullptr);
  EXPECT_EQ(EVP_CIPHER_nid(cipher), NID_des_ede3_cbc);
  cipher = nullptr;
  EXPECT_EQ(ENGINE_get_ciphers(e)(e, &cipher, &nids, NID_aes_128_cbc), 0);
  EXPECT_EQ(cipher, nullptr);
  EVP_PKEY_METHOD* pmeth = reinterpret_cast<EVP_PKEY_METHOD*>(0x10);
  EXPECT_EQ(ENGINE_get_pkey_meths(e)(e, &pmeth, &nids, NID_X9_62_id_ecPublicKey), 0);
  EXPECT_EQ(pmeth, nullptr);
  EXPECT_EQ(ENGINE_get_pkey_meths(e)(e, &pmeth, &nids, NID_dstu4145le), 1);
  EXPECT_NE(pmeth, nullptr);
  ENGINE_free(e);
}

// The openssl command finds the engine by identifier in OPENSSL_ENGINES, and
// through a CONF engine section with its absolute path.
TEST(EngineBinding, OpensslCommandLoadsIt) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const std::string dir = VY_TEST_BIN_DIR;
  const std::string conf = vytest::ProcessTempDir() + "velmar_engine_test.cnf";
  std::ofstream(conf) << "openssl_conf = openssl_init\n[openssl_init]\nengines = engine_section\n"
                      << "[engine_section]\nvelmar_engine = velmar_section\n[velmar_section]\n"
                      << "dynamic_path = " << enginetest::EnginePath() << "\ndefault_algorithms = ALL\n";
  const std::string commands[] = {
      "OPENSSL_ENGINES=" + dir + " openssl engine -t velmar_engine 2>&1",
      "OPENSSL_CONF=" + conf + " openssl engine -t velmar_engine 2>&1",
  };
  for (const std::string& command : commands) {
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char chunk[512];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << out;
    EXPECT_NE(out.find("(velmar_engine) VyEngine 1.0.7 VyPlus v2.5.6.9\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[ available ]"), std::string::npos) << out;
  }
}

// Whether the loader's record of a command (LD_DEBUG=files) names the
// library as one it mapped.
bool Mapped(const enginetest::CommandResult& run, const std::string& soname) {
  return run.output.find("file=" + soname + " ") != std::string::npos;
}

// The OpenMP runtime is mapped when the engine first runs a parallel region,
// not when openssl loads the engine: loading it, and an ECDSA signature on
// P-256, map none; a DSTU 4145 verification (its two halves in parallel
// sections) maps it and verifies.
TEST(EngineBinding, OpenMpRuntimeMappedOnFirstParallelRegion) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const std::string runtime = "libgomp.so.1", engine = " -engine velmar_engine ";
  const std::string stem = vytest::ProcessTempDir() + "openmp_on_demand";
  {
    std::ofstream(stem + ".dgst", std::ios::binary) << std::string(32, '\x5a');
  }
  struct Step {
    std::string command;
    bool mapsRuntime;
    const char* expected;  // in the output
  };
  const Step steps[] = {
      {"openssl engine velmar_engine", false, "(velmar_engine) VyEngine"},
      {"openssl ecparam -name prime256v1 -genkey -noout -out " + stem + ".ec", false, ""},
      {"openssl pkeyutl -sign" + engine + "-inkey " + stem + ".ec -in " + stem + ".dgst -out " + stem + ".ecsig",
       false, "Engine \"velmar_engine\" set."},
      {"openssl genpkey" + engine + "-algorithm dstu4145le -pkeyopt curve:uacurve257 -out " + stem + ".dstu", false,
       ""},
      {"openssl pkeyutl -sign" + engine + "-inkey " + stem + ".dstu -in " + stem + ".dgst -out " + stem + ".dsig",
       false, ""},
      {"openssl pkeyutl -verify" + engine + "-inkey " + stem + ".dstu -in " + stem + ".dgst -sigfile " + stem +
           ".dsig",
       true, "Signature Verified Successfully"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    // Bounded: a command that hangs is stopped after two minutes and fails.
    const enginetest::CommandResult run = enginetest::RunCommand("LD_DEBUG=files timeout 120 " + step.command);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(step.expected), std::string::npos) << run.output;
    EXPECT_EQ(Mapped(run, runtime), step.mapsRuntime) << run.output;
  }
}

}  // namespace
