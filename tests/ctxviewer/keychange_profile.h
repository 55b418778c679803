// The key-change tests' profile, without a window: the certificate-profile
// extension that names it in a certificate openssl issues, and the profile
// registered with its crypto template (two P-256 parameter sets) written
// where the program's maker looks for it.
#pragma once

#include <openssl/objects.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/oid/national_objects.h"
#include "core/p12template/p12_template.h"
#include "core/profiles/profile_descriptor.h"
#include "core/profiles/profile_list.h"
#include "core/support/template_algs.h"
#include "tests/support/hex.h"

namespace keychangetest {

constexpr int kProfileId = 7;
constexpr const char* kOwner = "Іван Петренко";

// The DER of the certificate-profile extension's value naming profile `id`,
// as hex for an openssl extension line.
inline std::string profileExtLine(int id) {
  const std::string oid = "1.3.6.1.4.1.32473.2.1.12." + std::to_string(id);
  ASN1_OBJECT* obj = OBJ_txt2obj(oid.c_str(), 1);
  unsigned char* der = nullptr;
  const int len = i2d_ASN1_OBJECT(obj, &der);
  ASN1_OBJECT_free(obj);
  const uint8_t tagAndLength[] = {0x30, static_cast<uint8_t>(len)};
  const std::string hex =
      vytest::ToHex(tagAndLength, sizeof tagAndLength) + (len > 0 ? vytest::ToHex(der, static_cast<size_t>(len)) : "");
  OPENSSL_free(der);
  return std::string(OBJ_nid2sn(vyNid(VyObj::ExtCertProfile))) == "velmarProfileID"
             ? "1.3.6.1.4.1.32473.9.3.16=DER:" + hex + "\n"
             : std::string();
}

// The profile's crypto template under a data folder.
inline std::string keyChangeTemplateFile(const std::string& dataFolder) {
  return dataFolder + "/nctx/vyx509Template2.pft";
}

// Registers the profile kProfileId and writes its crypto template under
// `dataFolder` (as "nctx/vyx509Template2.pft", the program's name for it);
// the registered profile.
inline TCXProfileDescriptor* registerKeyChangeProfile(const std::string& dataFolder) {
  auto* profile = new TCXProfileDescriptor("pf_keychange", "Тестовий", "", kProfileId, "CN,O?~");
  profile->setNewProfileObject("1.3.6.1.4.1.32473.2.1.12." + std::to_string(kProfileId));
  registerXProfile(profile);
  std::filesystem::create_directories(dataFolder + "/nctx");
  TVyXP12Template t;
  X509_ALGOR* algs[] = {tmpltest::ecAlg(NID_X9_62_prime256v1), tmpltest::ecAlg(NID_X9_62_prime256v1)};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(t.addParameters(algs[i], i, nullptr), 0u);
    X509_ALGOR_free(algs[i]);
  }
  EXPECT_NE(t.addProfile(kProfileId, "Тестовий", "0", "1"), nullptr);
  EXPECT_EQ(saveP12Template(keyChangeTemplateFile(dataFolder).c_str(), &t), 0u);
  return profile;
}

}  // namespace keychangetest
