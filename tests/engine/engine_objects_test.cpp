// The engine's algorithm objects in OpenSSL's object table: OIDs OpenSSL
// knows keep its numbers and names, the others are created once with the
// system's names, whichever of engine and core library binds first.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/engine.h>
#include <openssl/objects.h>
#include <openssl/rand.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/engine_loading.h"
#include "tests/support/fresh_process.h"
#include "tests/support/process_temp_dir.h"

namespace {

struct Row {
  std::string oid, shortName;
};

// The engine's objects in registration order (the row of dstu4145le2 shares
// the OID of dstu4145le and is left out).
std::vector<Row> EngineRows() {
  std::vector<Row> rows = {
      {"1.2.804.2.1.1.1.1.3.1.1", "dstu4145le"},         {"1.2.804.2.1.1.1.1.3.6.1.1", "k_dstu4145le"},
      {"1.2.804.2.1.1.1.1.3.6.2.1", "k384_dstu4145le"},  {"1.2.804.2.1.1.1.1.3.6.3.1", "k512_dstu4145le"},
      {"1.2.804.2.1.1.1.1.3.1.1.1.1", "dstu4145be"},     {"1.2.804.2.1.1.1.1.2.1", "dstu34311"},
      {"1.2.804.2.1.1.1.1.2.2.1", "Dstu7564_256"},       {"1.2.804.2.1.1.1.1.2.2.2", "Dstu7564_384"},
      {"1.2.804.2.1.1.1.1.2.2.3", "Dstu7564_512"},       {"2.16.840.1.101.3.4.2.7", "sha3_224"},
      {"2.16.840.1.101.3.4.2.8", "sha3_256"},            {"2.16.840.1.101.3.4.2.9", "sha3_384"},
      {"2.16.840.1.101.3.4.2.10", "sha3_512"},           {"1.2.804.2.1.1.1.1.1.1.1", "Gost28147ecb"},
      {"1.2.804.2.1.1.1.1.1.1.2", "Gost28147ctr"},       {"1.2.804.2.1.1.1.1.1.1.3", "Gost28147cfb"},
      {"1.2.804.2.1.1.1.1.1.3", "Dstu7624"},
  };
  const char* modes[] = {"ecb", "ctr", "cfb", "cmac", "cbc", "ofb"};
  for (int arc = 1; arc <= 6; ++arc) {
    const std::string mode = std::string("Dstu7624") + modes[arc - 1];
    const std::string oid = "1.2.804.2.1.1.1.1.1.3." + std::to_string(arc);
    rows.push_back({oid, mode});
    for (int size = 1; size <= 3; ++size)
      rows.push_back({oid + "." + std::to_string(size), mode + "_" + std::to_string(64 << size)});
  }
  rows.push_back({"1.2.804.2.1.1.1.1.1.5.1", "Dstu8845_256"});
  rows.push_back({"1.2.804.2.1.1.1.1.1.5.2", "Dstu8845_512"});
  const int degrees[] = {163, 167, 173, 179, 191, 233, 257, 307, 367, 431};
  for (int i = 0; i < 10; ++i)
    rows.push_back({"1.2.804.2.1.1.1.1.3.1.1.2." + std::to_string(i), "uacurve" + std::to_string(degrees[i])});
  rows.push_back({"1.2.804.2.1.1.1.1.1.2", "hmacWithDstu34311"});
  rows.push_back({"1.2.804.2.1.1.1.3.9", "forcedCert"});
  rows.push_back({"1.3.6.1.4.1.32473.9.1.1", "pbeWithDstu34311AndGost28147"});
  return rows;
}

std::string OidOf(int nid) {
  char text[128] = {};
  const ASN1_OBJECT* object = OBJ_nid2obj(nid);
  if (object == nullptr) return {};
  OBJ_obj2txt(text, sizeof text, object, 1);
  return text;
}

// Every row's OID is held by exactly one identifier in the whole table.
void ExpectOneNidPerOid() {
  std::map<std::string, int> holders;
  const int end = OBJ_new_nid(0);
  for (int nid = 1; nid < end; ++nid) ++holders[OidOf(nid)];
  for (const Row& row : EngineRows()) EXPECT_EQ(holders[row.oid], 1) << row.oid;
}

// The engine's objects are created by the first load in a process.
TEST(EngineObjects, StockRowsKeptOthersCreatedOnce) {
  VY_ALONE_IN_A_PROCESS();
  const std::vector<Row> rows = EngineRows();
  ASSERT_EQ(rows.size(), 56u);
  std::vector<int> stock;
  int unknown = 0;
  for (const Row& row : rows) {
    stock.push_back(OBJ_txt2nid(row.oid.c_str()));
    if (stock.back() == NID_undef) ++unknown;
  }
  std::vector<std::string> stockNames;
  for (int nid : stock) stockNames.push_back(nid != NID_undef ? OBJ_nid2sn(nid) : "");
  const int firstFree = OBJ_new_nid(0);

  ENGINE* e = enginetest::LoadDynamic(enginetest::EnginePath(), nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(OBJ_new_nid(0), firstFree + unknown);
  int next = firstFree;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int nid = OBJ_txt2nid(rows[i].oid.c_str());
    if (stock[i] != NID_undef) {
      EXPECT_EQ(nid, stock[i]) << rows[i].oid;
      EXPECT_EQ(OBJ_nid2sn(nid), stockNames[i]) << rows[i].oid;
    } else {
      EXPECT_EQ(nid, next++) << rows[i].oid << ": created in registration order";
      EXPECT_STREQ(OBJ_nid2sn(nid), rows[i].shortName.c_str());
    }
  }
  EXPECT_EQ(OBJ_sn2nid("dstu4145le2"), NID_undef);
  // Long names are UTF-8.
  const int strumok = OBJ_txt2nid("1.2.804.2.1.1.1.1.1.5.1");
  EXPECT_STREQ(OBJ_nid2ln(strumok), "Алгоритм ДСТУ 8845:2019 в режимі «СТРУМОК-256»");

  // A second load of the module (another copy, so its initialisers run
  // again) finds every object and creates nothing.
  const std::string copy = vytest::ProcessTempDir() + "velmar_engine_copy.so";
  std::filesystem::copy_file(enginetest::EnginePath(), copy, std::filesystem::copy_options::overwrite_existing);
  ENGINE* again = enginetest::LoadDynamic(copy, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(OBJ_new_nid(0), firstFree + unknown);
  ExpectOneNidPerOid();
  ENGINE_free(again);
  ENGINE_free(e);
}

TEST(EngineObjects, SignatureTriplesAreKnown) {
  ENGINE* e = enginetest::LoadDynamic(enginetest::EnginePath(), nullptr);
  ASSERT_NE(e, nullptr);
  const struct {
    const char *signature, *digest, *key;
  } triples[] = {
      {"1.2.804.2.1.1.1.1.3.1.1", "1.2.804.2.1.1.1.1.2.1", "1.2.804.2.1.1.1.1.3.1.1"},
      {"1.2.804.2.1.1.1.1.3.6.1.1", "1.2.804.2.1.1.1.1.2.2.1", "1.2.804.2.1.1.1.1.3.1.1"},
      {"1.2.804.2.1.1.1.1.3.6.2.1", "1.2.804.2.1.1.1.1.2.2.2", "1.2.804.2.1.1.1.1.3.1.1"},
      {"1.2.804.2.1.1.1.1.3.6.3.1", "1.2.804.2.1.1.1.1.2.2.3", "1.2.804.2.1.1.1.1.3.1.1"},
      {"1.2.804.2.1.1.1.1.3.1.1.1.1", "1.2.804.2.1.1.1.1.2.1", "1.2.804.2.1.1.1.1.3.1.1.1.1"},
  };
  for (const auto& t : triples) {
    int digest = 0, key = 0;
    ASSERT_EQ(OBJ_find_sigid_algs(OBJ_txt2nid(t.signature), &digest, &key), 1) << t.signature;
    EXPECT_EQ(digest, OBJ_txt2nid(t.digest)) << t.signature;
    EXPECT_EQ(key, OBJ_txt2nid(t.key)) << t.signature;
  }
  ENGINE_free(e);
}

// Engine first, then the core library (which binds its own objects and loads
// the engine again from beside itself); the other order is every program's.
// Each order in a fresh process.
TEST(EngineObjects, EitherLoadOrderGivesOneNidPerOid) {
  vytest::RunAlone("EngineObjects.DISABLED_EngineFirst");
  vytest::RunAlone("EngineObjects.DISABLED_CoreFirst");
}

// Run by the test above in a child process.
TEST(EngineObjects, DISABLED_EngineFirst) {
  ENGINE* e = enginetest::LoadDynamic(enginetest::EnginePath(), nullptr);
  ASSERT_NE(e, nullptr);
  ENGINE_free(e);
  void* core = dlopen(enginetest::CorePath().c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(core, nullptr) << dlerror();
  ExpectOneNidPerOid();
}

// Run by the test above in a child process.
TEST(EngineObjects, DISABLED_CoreFirst) {
  void* core = dlopen(enginetest::CorePath().c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(core, nullptr) << dlerror();
  ENGINE* e = ENGINE_by_id("velmar_engine");
  ASSERT_NE(e, nullptr) << "the core library loads the engine when it attaches";
  ENGINE_free(e);
  ExpectOneNidPerOid();
}

}  // namespace

namespace {

// OpenSSL keeps the random method it chose first: one chosen before the core
// library came must not bypass the engine the library loads (so the process
// has not loaded the core library before).
TEST(EngineRandMethod, CachedMethodIsReplacedByTheEngines) {
  VY_ALONE_IN_A_PROCESS();
  unsigned char buffer[16];
  ASSERT_EQ(RAND_bytes(buffer, sizeof buffer), 1);
  ASSERT_EQ(RAND_get_rand_method(), RAND_OpenSSL());
  void* core = dlopen(enginetest::CorePath().c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(core, nullptr) << dlerror();
  ENGINE* e = ENGINE_by_id("velmar_engine");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(RAND_get_rand_method(), ENGINE_get_RAND(e));
  EXPECT_EQ(RAND_status(), 1);
  EXPECT_EQ(RAND_bytes(buffer, sizeof buffer), 1);
  ENGINE_free(e);
}

}  // namespace
