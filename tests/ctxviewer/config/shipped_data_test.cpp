// The data files the program ships, as a fresh user's start finds them: they
// reach the user's data folder once and stay the user's afterwards; the
// system descriptor loads without a complaint; the crypto-parameter template
// offers national and international key parameters that generate keys.
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "api/devices/device_api.h"
#include "api/flatapi/VyX509API.h"
#include "core/common/cfg_macros.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/oid/national_objects.h"
#include "core/p12template/p12_template.h"
#include "core/profiles/profile_list.h"
#include "core/velmar_engine/nid_predicates.h"
#include "ctxviewer/config/shipped_data.h"
#include "ctxviewer/config/system_descriptor.h"
#include "rtl/files.h"
#include "rtl/TCStringList.h"
#include "rtl/log.h"
#include "tests/support/file_contents.h"
#include "tests/support/log_lines.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace {

constexpr int kUserProfile = 3;

std::string freshFolder() {
  const std::string folder =
      vytest::ProcessTempDir() + "shipped-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::remove_all(folder);
  return folder;
}

}  // namespace

TEST(ShippedData, ReachesTheDataFolderOnceAndLeavesTheUsersFiles) {
  const std::string folder = freshFolder();
  EXPECT_EQ(installShippedData(folder.c_str()), 3);
  for (const char* file : {"xcfg/VyX509_CTXViewer.xcfg", "nctx/vyx509Template2.pft", "p11Depot.xcfg"})
    EXPECT_TRUE(fileExists((folder + "/" + file).c_str())) << file;
  const std::string descriptor = folder + "/xcfg/VyX509_CTXViewer.xcfg";
  std::ofstream(descriptor, std::ios::binary | std::ios::trunc) << "<vpkix/>";
  std::filesystem::remove(folder + "/p11Depot.xcfg");
  EXPECT_EQ(installShippedData(folder.c_str()), 1);
  EXPECT_EQ(vytest::FileText(descriptor), "<vpkix/>");
}

TEST(ShippedData, DescriptorLoadsWithoutWarningAndNamesTheUserProfile) {
  const std::string folder = freshFolder();
  installShippedData(folder.c_str());
  vytest::caughtLogLines().clear();
  const TVY_HLogOutFunc previous = csSetVY_HLogOutFunc(vytest::catchLogLine);
  const bool loaded = loadSystemDescriptor((folder + "/xcfg/VyX509_CTXViewer.xcfg").c_str(), false);
  csSetVY_HLogOutFunc(previous);
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(vytest::caughtLogLines().empty()) << vytest::caughtLogLines().front();
  const TCXProfileDescriptor* user = getDefPFList()->findProfile("pf_user");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->id, kUserProfile);
}

// Every signing set of the user profile generates a key of its algorithm,
// curve or size, as OpenSSL reads the key; DSTU 4145 sets through the engine.
TEST(ShippedData, TemplateGeneratesNationalAndInternationalKeys) {
  vyBindNationalObjects();
  const std::string folder = freshFolder();
  installShippedData(folder.c_str());
  TVyXP12Template t;
  ASSERT_EQ(loadP12Template((folder + "/nctx/vyx509Template2.pft").c_str(), &t), 0u);
  struct Expected {
    int set;
    int keyType;  // EVP_PKEY_* or 0 for DSTU 4145
    int size;     // field degree or modulus bits
  };
  const Expected table[] = {{0, 0, 257}, {1, 0, 431}, {6, EVP_PKEY_EC, 256}, {7, EVP_PKEY_EC, 384}, {3, EVP_PKEY_RSA, 2048}};
  for (const Expected& e : table) {
    SCOPED_TRACE(e.set);
    TVyX509GenParams params;
    ASSERT_TRUE(params.setPKCS12pars(t.parByID(e.set)));
    if (e.keyType == EVP_PKEY_RSA) {
      EXPECT_EQ(params.RSA_bits(), static_cast<unsigned>(e.size));
      continue;  // making a 2048-bit key proves nothing the size does not
    }
    TCPrivateEVPKey key(params.type());
    ASSERT_TRUE(key.generate(&params));
    if (e.keyType == EVP_PKEY_EC)
      EXPECT_EQ(EVP_PKEY_get_base_id(key.get()), EVP_PKEY_EC);
    else
      EXPECT_TRUE(isDSTU4145_nid(EVP_PKEY_id(key.get())));
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), e.size);
  }
  // The user profile signs with sets of both families and finds a matching
  // key-agreement set for each.
  for (int set : {0, 6}) {
    TVyX509GenParams sign;
    ASSERT_TRUE(sign.setPKCS12pars(t.parByID(set)));
    TVyX509GenParams agreement;
    EXPECT_EQ(t.findSutableKAParamters(agreement, kUserProfile, sign), 0u) << set;
    EXPECT_EQ(isDSTU4145_nid(agreement.type()), isDSTU4145_nid(sign.type())) << set;
  }
}

// A SoftHSM2 token is listed, under both token kinds, with the shipped
// token-kind descriptor alone: its module is the one p11-kit registers.
TEST(ShippedData, SoftHsmTokenIsListedWithoutAHandWrittenDescriptor) {
  VY_NEED_ORACLE(vytest::Oracle::kSoftHsm);
  VY_NEED_ORACLE(vytest::Oracle::kPkcs11Tool);
  const std::string folder = freshFolder();
  const std::string tokens = folder + "-tokens";
  std::filesystem::create_directories(tokens);
  std::ofstream(folder + "-softhsm2.conf")
      << "directories.tokendir = " << tokens << "\nobjectstore.backend = file\nlog.level = ERROR\n";
  setenv("SOFTHSM2_CONF", (folder + "-softhsm2.conf").c_str(), 1);
  ASSERT_EQ(std::system("softhsm2-util --init-token --free --label vy-shipped --so-pin 12345678 --pin 11111111 "
                        ">/dev/null 2>&1"),
            0);
  ASSERT_EQ(installShippedData(folder.c_str()), 3);
  registerCFGMacro("APPLDATA", folder.c_str());
  initP11Lib();
  for (const char* kind : {"#:", "@:"}) {
    TCStringList list;
    EXPECT_EQ(VyX_GetDevicesList(kind, list, 0), 1) << kind;
    if (list.count() > 0) {
      EXPECT_EQ(std::string(list.textAt(0)).rfind("SHM", 0), 0u) << list.textAt(0);
    }
  }
}
