// The request-parameter checker through its C interface: descriptors from a
// crypto template made here, the built-in descriptor, the Kyiv rule, output
// buffers, handles, enumerations, and a key made on the domain parameters
// the checker hands out whose request openssl verifies.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/flatapi/VyX509API.h"
#include "api/reqparams/default_profile.h"
#include "api/reqparams/req_param_maker.h"
#include "core/keys/private_evp_key.h"
#include "core/p12template/p12_template.h"
#include "core/profiles/profile_list.h"
#include "core/requests/x509_req.h"
#include "core/support/openssl_pki.h"
#include "core/support/template_algs.h"
#include "tests/support/default_profile_fixture.h"
#include "tests/support/process_temp_dir.h"
#include "tests/vyx509db/object_fixtures.h"

namespace {

// A warning and not a failure: the profile has no descriptor of its own and the built-in one is
// used. It lies below 0xC0000000, the limit the tests use to tell failures.
constexpr uint32_t kBuiltIn = 0x80800005u;
constexpr uint32_t kNotSet = 0xC0800025u;
// Differs from kBuiltIn only in its top digit. The checker uses it for an obligatory parameter
// without a value, for an absent default and for a missing length or argument.
constexpr uint32_t kMissing = 0xC0800005u;
constexpr uint32_t kBadHandle = 0xC080001Du;
constexpr uint32_t kParseError = 0xC0800049u;

// The template's file form (a PFX holding it) and the file's bytes.
std::string templateFile(TVyXP12Template& t, const std::string& name) {
  // Callers pass different names, so that two templates of one process do not overwrite each
  // other's file.
  const std::string file = vytest::ProcessTempDir() + name + ".p12t";
  EXPECT_EQ(saveP12Template(file.c_str(), &t), 0u);
  return file;
}

// Profile 5: its own descriptor, region obligatory; 6: none; 7 and 8: broken.
const char kProfile5[] = R"({"pf_Staff": {"caption": "Сотрудник", "startKeysLifeDays": 30,
  "fields": [{"name": "COMMON_NAME", "caption": "Полное имя"},
             {"name": "STATE_OR_PROVINCE_NAME", "caption": "Область"},
             {"name": "LOCALITY_NAME", "caption": "Город", "optional": true, "default": "Київ"},
             {"name": "MAIL", "caption": "Эл. адрес", "optional": true}]}})";
// Both broken descriptors are well-formed JSON; what fails is their content. This one keeps a
// caption, so profile 7 is still listed by the enumeration although it cannot be selected.
const char kProfile7[] = R"({"pf_Broken": {"caption": "Без полей"}})";
const char kProfile8[] = R"({"pf_Broken2": {"fields": [{"caption": "Без имени"}]}})";

class ParamsChecker : public ::testing::Test {
 protected:
  void SetUp() override {
    vyBindNationalObjects();
    X509_ALGOR* p256 = tmpltest::ecAlg(NID_X9_62_prime256v1);
    X509_ALGOR* p384 = tmpltest::ecAlg(NID_secp384r1);
    ASSERT_EQ(t_.addParameters(p256, 1, "ЕС P-256"), 0u);
    ASSERT_EQ(t_.addParameters(p384, 2, "ЕС P-384"), 0u);
    X509_ALGOR_free(p256);
    X509_ALGOR_free(p384);
    ASSERT_NE(t_.addProfile(0, "Основной", "1", ""), nullptr);
    ASSERT_NE(t_.addProfile(5, "Сотрудник (запись)", "1,2", "2"), nullptr);
    ASSERT_NE(t_.addProfile(6, "Без описателя", "2", ""), nullptr);
    ASSERT_NE(t_.addProfile(7, "Сломанный", "1", ""), nullptr);
    ASSERT_NE(t_.addProfile(8, "Сломанный 2", "1", ""), nullptr);
    // The descriptors must be set before the template is saved, because the checker is built from
    // the bytes of the file and sees no later change to t_.
    ASSERT_TRUE(t_.setProfileParamsDescriptor(5, kProfile5));
    ASSERT_TRUE(t_.setProfileParamsDescriptor(7, kProfile7));
    ASSERT_TRUE(t_.setProfileParamsDescriptor(8, kProfile8));
    file_ = templateFile(t_, "checker");
    const std::vector<unsigned char> bytes = vytest::FileBytes(file_);
    ASSERT_EQ(VyX_PCHK_Create(&h_, bytes.data(), static_cast<uint32_t>(bytes.size())), 0u);
  }
  void TearDown() override { VyX_PCHK_Destroy(h_); }

  // kinds is a bit mask: 1 asks for obligatory names, 2 for optional ones and 3 for both.
  std::string list(uint32_t kinds) {
    char buf[512] = {};
    // The length works both ways: it goes in as the size of the buffer and comes back as the
    // length of the text without its terminator.
    uint32_t len = sizeof buf;
    EXPECT_EQ(VyX_PCHK_GetParamList(h_, buf, &len, kinds, ','), 0u);
    EXPECT_EQ(len, strlen(buf));
    return buf;
  }

  TVyXP12Template t_;
  std::string file_;
  HVyXPChk h_ = 0;
};

TEST_F(ParamsChecker, BuiltInDescriptorForProfilesWithoutOne) {
  int days = 0;
  // Until a profile is selected the queries answer kNotSet, even for a parameter string that would
  // be accepted later.
  EXPECT_EQ(VyX_PCHK_GetProfileStartKeysLifeDays(h_, &days), kNotSet);
  EXPECT_EQ(VyX_PCHK_CheckParamString(h_, "COUNTRY_NAME=ua", nullptr, 0), kNotSet);
  EXPECT_EQ(VyX_PCHK_SetProfileID(h_, 6), kBuiltIn);
  EXPECT_EQ(list(1), "COUNTRY_NAME");
  // 25 is the length of both names with their commas: 11 + 1 + 12 + 1.
  EXPECT_EQ(list(3).substr(0, 25), "COMMON_NAME,COUNTRY_NAME,");
  // A list of n names has n - 1 commas, so the count starts at one; 16 commas make 17 names.
  int names = 1;
  for (char c : list(3)) names += c == ',';
  EXPECT_EQ(names, 17);
  uint32_t len = 0;
  // Without a buffer the call reports the size to allocate, terminator included, here 12 + 1 = 13.
  // A call that fills a buffer reports the length without it.
  EXPECT_EQ(VyX_PCHK_GetParamList(h_, nullptr, &len, 1, ','), 0u);
  EXPECT_EQ(len, strlen("COUNTRY_NAME") + 1);
  char value[16];
  EXPECT_EQ(VyX_PCHK_GetParamDefaultValue(h_, "country_name", value, sizeof value), 0u);
  EXPECT_STREQ(value, "ua");
  EXPECT_EQ(VyX_PCHK_GetProfileStartKeysLifeDays(h_, &days), 0u);
  EXPECT_EQ(days, 14);
  EXPECT_EQ(VyX_PCHK_SetProfileID(h_, 6), 0u);  // the same profile again does nothing
}

TEST_F(ParamsChecker, ParameterStringsTable) {
  struct Case {
    int profile;
    const char* params;
    uint32_t rc;
    const char* err;
  };
  // The error buffer receives the name of the missing parameter, or the faulty line itself for
  // 0xC0800014. A default value does not stand in for a missing line: COUNTRY_NAME has the default
  // "ua" and is still demanded by the first row.
  const Case cases[] = {
      {6, "", kMissing, "COUNTRY_NAME"},
      {6, "COUNTRY_NAME=ua", 0, ""},
      {6, "COUNTRY_NAME=", kMissing, "COUNTRY_NAME"},
      {6, "COUNTRY_NAME=ua;=Київ", 0xC0800014u, "=Київ"},
      {6, "COUNTRY_NAME=ua\nSURNAME=;UNKNOWN_NAME=", 0, ""},  // optional and unknown names may be empty
      {5, "COMMON_NAME=Петренко;LOCALITY_NAME=Київ", 0, ""},   // Kyiv needs no region
      {5, "COMMON_NAME=Петренко;LOCALITY_NAME=Київ;STATE_OR_PROVINCE_NAME=", 0, ""},
      {5, "COMMON_NAME=Петренко;LOCALITY_NAME=Львів", kMissing, "STATE_OR_PROVINCE_NAME"},
      {5, "common_name=Петренко;state_or_province_name=Львівська", 0, ""},
      {5, "STATE_OR_PROVINCE_NAME=Львівська", kMissing, "COMMON_NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    // Profile 6 answers with the warning when first chosen and with 0 when it is chosen again, so
    // the check accepts anything below the failure range.
    ASSERT_LT(VyX_PCHK_SetProfileID(h_, c.profile), 0xC0000000u);
    char err[64] = "untouched";
    EXPECT_EQ(VyX_PCHK_CheckParamString(h_, c.params, err, sizeof err), c.rc);
    if (c.rc != 0) {
      EXPECT_STREQ(err, c.err);
    }
    // Four bytes hold three bytes of text and the terminator: "COUNTRY_NAME" is cut to "COU". The
    // result code stays that of the parameter string; a short error buffer is no failure of its
    // own.
    char small[4] = "xyz";
    if (c.rc != 0) {
      EXPECT_EQ(VyX_PCHK_CheckParamString(h_, c.params, small, sizeof small), c.rc);
      EXPECT_EQ(std::string(small), std::string(c.err).substr(0, 3));
    }
  }
}

TEST_F(ParamsChecker, DescriptorQueriesAndBuffers) {
  EXPECT_EQ(VyX_PCHK_SetProfileID(h_, 5), 0u);
  EXPECT_EQ(list(1), "COMMON_NAME,STATE_OR_PROVINCE_NAME");
  EXPECT_EQ(list(2), "LOCALITY_NAME,MAIL");
  int days = 0;
  EXPECT_EQ(VyX_PCHK_GetProfileStartKeysLifeDays(h_, &days), 0u);
  EXPECT_EQ(days, 30);

  TVyXParameterInfo info;
  // The pattern shows which fields the call writes: Reserved has to keep it, while Reserved2 must
  // come back as 0.
  memset(&info, 0xEE, sizeof info);
  EXPECT_EQ(VyX_PCHK_GetParameterInfo(h_, "LOCALITY_NAME", &info), 0u);
  EXPECT_EQ(info.Reserved, 0xEEEEEEEEu);  // the caller's word
  EXPECT_EQ(info.Optional, 1u);
  EXPECT_STREQ(info.Caption, "Город");
  EXPECT_STREQ(info.DefaultValue, "Київ");
  EXPECT_EQ(info.Reserved2, 0);
  EXPECT_EQ(VyX_PCHK_GetParameterInfo(h_, "NOT_THERE", &info), 0xC0800011u);

  char buf[8];
  // A length of 5 leaves four bytes, the first two Cyrillic letters in UTF-8. The cut counts bytes
  // and not letters, so a length of 4 would split the second one.
  EXPECT_EQ(VyX_PCHK_GetParamCaption(h_, "COMMON_NAME", buf, 5), 0u);
  EXPECT_EQ(std::string(buf), std::string("Полное имя").substr(0, 4));  // cut to len - 1 bytes
  // Without a default the call fails, but it also empties the buffer, so the caption from the call
  // above cannot be mistaken for a default.
  EXPECT_EQ(VyX_PCHK_GetParamDefaultValue(h_, "MAIL", buf, sizeof buf), kMissing);
  EXPECT_STREQ(buf, "");

  struct ListBuffer {
    bool withBuf;
    bool withLen;
    uint32_t len;
    uint32_t rc;
    uint32_t lenAfter;
    const char* text;
  };
  // The text has 18 characters, so 19 bytes just fit. With 18 the last letter is lost and the call
  // returns 0xC0800006, yet the buffer is still terminated. The full size has to be asked for
  // without a buffer.
  const ListBuffer buffers[] = {
      {true, true, 64, 0, 18, "LOCALITY_NAME,MAIL"},
      {true, true, 19, 0, 18, "LOCALITY_NAME,MAIL"},
      {true, true, 18, 0xC0800006u, 18, "LOCALITY_NAME,MAI"},
      {true, true, 0, 0xC0800006u, 0, "?"},
      {false, true, 0, 0, 19, ""},
      {true, false, 0, kMissing, 0, ""},  // a buffer without its length
      {false, false, 0, kMissing, 0, ""},
  };
  for (const ListBuffer& b : buffers) {
    SCOPED_TRACE(b.len);
    char out[64] = "?";
    // The call writes to the length, so each row's constant value is copied first.
    uint32_t len = b.len;
    EXPECT_EQ(VyX_PCHK_GetParamList(h_, b.withBuf ? out : nullptr, b.withLen ? &len : nullptr, 2, ','), b.rc);
    if (b.withLen) {
      EXPECT_EQ(len, b.lenAfter);
    }
    // The text is compared only if the call had a buffer, a length and room for at least the
    // terminator.
    if (b.withBuf && b.withLen && b.len > 0) {
      EXPECT_STREQ(out, b.text);
    }
  }
}

TEST_F(ParamsChecker, BrokenDescriptorsHandlesAndEnumerations) {
  EXPECT_EQ(VyX_PCHK_SetProfileID(h_, 7), kParseError);
  EXPECT_EQ(VyX_PCHK_SetProfileID(h_, 8), kParseError);

  std::vector<std::string> seen;
  // A lambda without captures converts to the plain function pointer the C interface takes, so the
  // vector has to travel through the user pointer.
  auto collect = [](HVyXPChk, int id, const char* caption, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(id) + ":" + caption);
    return 0;
  };
  EXPECT_EQ(VyX_PCHK_EnumProfiles(h_, collect, &seen, 0), 0u);
  // 6 has no descriptor, 8's descriptor no caption.
  EXPECT_EQ(seen, (std::vector<std::string>{"5:Сотрудник", "7:Без полей"}));
  seen.clear();
  // With the last argument 1, a profile without a descriptor is listed under its template caption,
  // which adds 0 and 6. A descriptor still has priority: 5 keeps its own caption, and 8, whose
  // descriptor has none, stays out.
  EXPECT_EQ(VyX_PCHK_EnumProfiles(h_, collect, &seen, 1), 0u);
  EXPECT_EQ(seen, (std::vector<std::string>{"0:Основной", "5:Сотрудник", "6:Без описателя", "7:Без полей"}));
  int calls = 0;
  auto stop = [](HVyXPChk, int, const char*, void* user) {
    ++*static_cast<int*>(user);
    return 5;
  };
  // A callback result other than 0 ends the enumeration and becomes the result of the call, so the
  // 5 comes back after one profile.
  EXPECT_EQ(VyX_PCHK_EnumProfiles(h_, stop, &calls, 1), 5u);
  EXPECT_EQ(calls, 1);

  std::vector<std::string> algs;
  auto alg = [](const char* caption, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(caption);
    return 1;  // ignored
  };
  // Profile 5 signs with sets "1,2", so both captions appear although the callback returns 1 each
  // time; unlike in EnumProfiles, that does not stop the run.
  EXPECT_EQ(_VyX_PCHK_EnumAlgs(h_, alg, &algs, 5, 0), 0u);
  EXPECT_EQ(algs, (std::vector<std::string>{"ЕС P-256", "ЕС P-384"}));
  algs.clear();
  // The last argument 1 switches from the signing sets to the agreement sets, which for profile 5
  // is set 2 alone.
  EXPECT_EQ(_VyX_PCHK_EnumAlgs(h_, alg, &algs, 5, 1), 0u);
  EXPECT_EQ(algs, std::vector<std::string>{"ЕС P-384"});
  // The lookup goes by exported name at run time: EnumAlgs exists only with the leading
  // underscore, while GetParameterInfo, called above without it, is exported with it too.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "VyX_PCHK_EnumAlgs"), nullptr);
  EXPECT_NE(dlsym(RTLD_DEFAULT, "_VyX_PCHK_GetParameterInfo"), nullptr);

  int days = 0;
  // The shift drops the bit after 32 rounds and ends the loop. A handle that differs from the real
  // one in a single bit must be refused, whichever bit it is.
  for (uint32_t bit = 1; bit != 0; bit <<= 1) {
    EXPECT_EQ(VyX_PCHK_GetProfileStartKeysLifeDays(h_ ^ bit, &days), kBadHandle);
  }
  HVyXPChk other = 0;
  // 14 is the length of the text without its terminator. A failed creation leaves the handle at 0,
  // as the next check demands.
  EXPECT_NE(VyX_PCHK_Create(&other, "not a template", 14), 0u);
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(VyX_PCHK_CreateFromFile(&other, (file_ + ".missing").c_str()), 0xC0800002u);
  ASSERT_EQ(VyX_PCHK_CreateFromFile(&other, file_.c_str()), 0u);
  EXPECT_EQ(VyX_PCHK_Destroy(other), 0u);
  // other still holds the old number after Destroy, and the checker must recognise it as dead,
  // both for a query and for a second Destroy.
  EXPECT_EQ(VyX_PCHK_SetProfileID(other, 5), kBadHandle);
  EXPECT_EQ(VyX_PCHK_Destroy(other), kBadHandle);
}

// The checker's domain parameters make a key; a request for the parameter
// string the checker accepted, signed with that key, verifies with openssl.
class CheckedRequest : public vytest::DefaultProfileFixture<pkitest::CertTest> {};

TEST_F(CheckedRequest, KeysOnTheCheckersParametersMakeRequestsOpensslVerifies) {
  TVyXP12Template t;
  X509_ALGOR* p384 = tmpltest::ecAlg(NID_secp384r1);
  ASSERT_EQ(t.addParameters(p384, 2, "ЕС P-384"), 0u);
  X509_ALGOR_free(p384);
  ASSERT_NE(t.addProfile(0, "Основной", "2", ""), nullptr);
  HVyXPChk h = 0;
  // The temporary string with the file name lives until the end of the full expression, so its
  // c_str stays valid during the call.
  ASSERT_EQ(VyX_PCHK_CreateFromFile(&h, templateFile(t, "request").c_str()), 0u);

  // The checker and the maker are given this same string, so what one accepted is what the other
  // turns into a request.
  const char* params = "COMMON_NAME=Іван Франко;COUNTRY_NAME=UA;LOCALITY_NAME=Київ";
  EXPECT_EQ(VyX_PCHK_SetProfileID(h, 0), kBuiltIn);
  ASSERT_EQ(VyX_PCHK_CheckParamString(h, params, nullptr, 0), 0u);
  uint32_t len = 0;
  // A third argument of 0 is answered with kMissing even when only the size is asked for.
  EXPECT_EQ(VyX_PCHK_GetDomainParameters(h, 0, 0, nullptr, &len), kMissing);
  ASSERT_EQ(VyX_PCHK_GetDomainParameters(h, 0, 0x20000, nullptr, &len), 0u);
  std::vector<unsigned char> pars(len);
  // The short length has its own variable, so len keeps the full size for the call that really
  // fills the buffer.
  uint32_t small = len - 1;
  EXPECT_EQ(VyX_PCHK_GetDomainParameters(h, 0, 0x20000, pars.data(), &small), 0xC0800006u);
  ASSERT_EQ(VyX_PCHK_GetDomainParameters(h, 0, 0x20000, pars.data(), &len), 0u);
  VyX_PCHK_Destroy(h);

  // The parameters are the curve's object identifier: OpenSSL names it.
  std::vector<unsigned char> encoded = {0x06, static_cast<unsigned char>(pars.size())};
  // The checker returns only the content bytes of the identifier. The DER tag 0x06 and a single
  // length byte are put in front, which is enough for contents below 128 bytes.
  encoded.insert(encoded.end(), pars.begin(), pars.end());
  // d2i_ASN1_OBJECT moves the pointer it is given past what it has read, so it gets a separate
  // variable.
  const unsigned char* p = encoded.data();
  ASN1_OBJECT* curve = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(encoded.size()));
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(OBJ_obj2nid(curve), NID_secp384r1);
  EVP_PKEY* key = EVP_EC_gen(OBJ_nid2sn(OBJ_obj2nid(curve)));
  ASN1_OBJECT_free(curve);
  ASSERT_NE(key, nullptr);

  TCBaseRequestParamMaker maker(getXProfileInt(0), nullptr);
  ASSERT_EQ(maker.setReqParams(params), 0u);
  // The parameters are applied first and prepared second; only then are the name and the
  // extensions taken from the maker for the request.
  ASSERT_EQ(maker.prepareParams(), 0u);
  TCPrivateEVPKey signer(key, false);
  TVyX509Req req;
  // As with the checker, results below 0xC0000000 are not failures, so a warning does not stop the
  // test.
  ASSERT_LT(req.create(&signer, maker.nameList().asX509name(), &maker.x509Extensions()), 0xC0000000u);
  pkitest::TestPki pki;
  const std::string file = pki.path("checked.csr");
  BIO* bio = BIO_new_file(file.c_str(), "w");
  ASSERT_NE(bio, nullptr);
  ASSERT_EQ(PEM_write_bio_X509_REQ(bio, req.get(false)), 1);
  // Freeing the BIO writes out its buffer and closes the file. This has to happen before the
  // openssl program reads it.
  BIO_free(bio);
  EXPECT_TRUE(pki.ok("openssl req -verify -noout -in " + file));
  // The utf8 name option makes openssl print the Cyrillic letters as they are; with escaped bytes
  // the search for the name would find nothing.
  EXPECT_NE(pki.output("openssl req -noout -text -nameopt utf8,sname -in " + file).find("CN=Іван Франко"),
            std::string::npos);
}

}  // namespace
