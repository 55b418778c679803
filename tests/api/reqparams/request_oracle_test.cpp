// Requests built from a parameter string on the default profile, judged by
// the openssl command line: the signature verifies and the subject,
// extensions and challenge password are the ones the string asked for.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <string>

#include "api/reqparams/default_profile.h"
#include "api/reqparams/req_param_maker.h"
#include "core/cfg/xml_node_parser.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/attr_descriptors.h"
#include "core/profiles/profile_xml.h"
#include "rtl/log.h"
#include "core/profiles/profile_list.h"
#include "core/requests/x509_req.h"
#include "core/support/openssl_pki.h"
#include "tests/support/default_profile_fixture.h"

namespace {

// Helpers that turn a prepared maker into a signed request: create makes the key and signs,
// writePem stores the result where the openssl command can read it, and makeRequest chains the
// two. Key and request files share the pki_ folder and are named after `name`.
class RequestFromParameters : public vytest::DefaultProfileFixture<pkitest::CertTest> {
 protected:
  // A request built from the name and extension lists of `maker`, signed with
  // a key of that kind made by openssl; null on failure.
  std::unique_ptr<TVyX509Req> create(TCBaseRequestParamMaker& maker, const std::string& alg, const std::string& name) {
    if (!pki_.newKey(name, alg)) return nullptr;
    TCPrivateEVPKey key(pkitest::loadKeyFile(pki_.key(name)), false);
    auto req = std::make_unique<TVyX509Req>();
    // Set before create, because the challenge password is an attribute inside the signed part of
    // a PKCS#10 request; added later, it would not be covered by the signature.
    req->assignChallengePassword(maker.challengePassword().c_str());
    const unsigned rc = req->create(&key, maker.nameList().asX509name(), &maker.x509Extensions());
    EXPECT_LT(rc, 0xC0000000u);
    // Codes from 0xC0000000 up count as failures, such as the 0xC0800005 expected further down; a
    // smaller nonzero code still yields a request.
    return rc < 0xC0000000u ? std::move(req) : nullptr;
  }
  // The request written as PEM; the file's path, empty on failure.
  std::string writePem(TVyX509Req& req, const std::string& name) {
    const std::string file = pki_.path(name + ".csr");
    BIO* bio = BIO_new_file(file.c_str(), "w");
    X509_REQ* x = req.get(false);
    // The checks run left to right, so a file that could not be opened or a missing request never
    // reaches the PEM writer.
    const bool written = bio && x && PEM_write_bio_X509_REQ(bio, x) == 1;
    // Closing the BIO flushes the file, so it is complete before the path is handed to an openssl
    // process. A null BIO is accepted.
    BIO_free(bio);
    return written ? file : std::string();
  }
  // An empty path stands for a failure in either step, whether key, request or file.
  std::string makeRequest(TCBaseRequestParamMaker& maker, const std::string& alg, const std::string& name) {
    auto req = create(maker, alg, name);
    return req ? writePem(*req, name) : std::string();
  }

  pkitest::TestPki pki_;
};

TEST_F(RequestFromParameters, OpensslVerifiesTheRequestAndReadsWhatTheStringAsked) {
  // Holds Cyrillic text, quotes inside a value and a region for Kyiv, which is expected to be
  // dropped. The e-mail address is looked for among the alternative names, not in the subject.
  const char* params =
      "COMMON_NAME=Тарас Шевченко;SURNAME=Шевченко;ORGANIZATION_NAME=ТОВ \"Тест\";LOCALITY_NAME=Київ;"
      "STATE_OR_PROVINCE_NAME=Київська;MAIL=t@example.org;DRFOU=1234567890;CHALLENGE_PASSWORD=pa55word;"
      "EXTENDED_KEY_USAGE=clientAuth;HIDDEN=no";
  struct Case {
    const char* alg;
  };
  for (const Case& c : {Case{"rsa"}, Case{"ec"}}) {
    SCOPED_TRACE(c.alg);
    // A new maker for each key type, so the second pass can't succeed on values left from the
    // first.
    TCBaseRequestParamMaker maker(getXProfileInt(0), nullptr);
    ASSERT_EQ(maker.setReqParams(params), 0u);
    // Runs after setReqParams and before create, which reads the name and extension lists of the
    // maker.
    ASSERT_EQ(maker.prepareParams(), 0u);
    const std::string csr = makeRequest(maker, c.alg, std::string("req-") + c.alg);
    ASSERT_FALSE(csr.empty());
    ASSERT_TRUE(pki_.ok("openssl req -verify -noout -in " + csr));
    // The utf8 option prints Cyrillic names as they are, and sname gives short labels such as CN=,
    // which the expected strings rely on.
    const std::string text =
        pki_.output("openssl req -noout -text -nameopt utf8,sep_comma_plus_space,sname -in " + csr);
    // The country and the key usage are not in the parameter string: they come from the default
    // profile, whose preset digitalSignature,nonRepudiation openssl prints as "Digital Signature,
    // Non Repudiation".
    for (const char* expected : {"CN=Тарас Шевченко", "SN=Шевченко", "O=ТОВ \"Тест\"", "L=Київ", "C=UA",
                                 "X509v3 Key Usage: critical", "Digital Signature, Non Repudiation",
                                 "email:t@example.org", "TLS Web Client Authentication", "challengePassword",
                                 "pa55word"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("ST="), std::string::npos) << "the region of Kyiv is left out\n" << text;
  }
}

// A profile of its own, numbered 7, whose requests carry its object.
TCXProfileDescriptor* registerTestProfile() {
  TCXMLNodeParser doc;
  // Title is the field whose absence the obligatory-field test expects to be reported. No case
  // supplies an organization name, and its absence is not reported.
  if (doc.doParse("<pf_test id=\"7\" capt=\"Тест\" subj=\"CN,title,O?~\"><presetExts>"
                  "<keyUsage type=\"set\" crit=\"yes\" val=\"digitalSignature\"/></presetExts>"
                  "<editedExts/></pf_test>") != 0)
    return nullptr;
  auto* p = new TCXProfileDescriptor();
  // The last arc of the OID equals the id in the XML, 7. Up to this point the profile is in no
  // list, so a failure has to delete it here.
  if (!initProfile(doc.rootPtr(), p) || !p->setNewProfileObject("1.3.6.1.4.1.32473.2.1.12.7")) {
    delete p;
    return nullptr;
  }
  // From here the profile list holds the pointer too; the tests use the returned one and don't
  // delete it.
  registerXProfile(p);
  return p;
}

// A global, because the log hook is a plain function with no argument for user data. Each call
// overwrites it, so only the last line survives.
std::string lastLogLine;
int keepLastLine(uint32_t code, const char* text) {
  char head[16];
  // Eight hexadecimal digits, a blank and the terminator take 10 of the 16 bytes. Code 0xC0800005
  // gives the prefix "C0800005 ".
  snprintf(head, sizeof head, "%08X ", code);
  lastLogLine = head + std::string(text ? text : "");
  return 0;
}

TEST_F(RequestFromParameters, ObligatoryFieldsOfTheRequestsProfile) {
  TCXProfileDescriptor* profile = registerTestProfile();
  ASSERT_NE(profile, nullptr);
  const TVyXAttrDescriptor* title = getAttrDescriptorByName("title");
  ASSERT_NE(title, nullptr);
  // With a zero flag the mask below would hide nothing, and the third case would be no different
  // from the second.
  ASSERT_NE(title->flag, 0u);
  struct Case {
    const char* params;
    bool hideTitle;
    unsigned rc;
    const char* logged;  // part of the log line, or null for none
  };
  // The second and third cases send the same parameters and differ only in the mask, so the change
  // from 0xC0800005 to 0 is due to hiding the title alone.
  const Case cases[] = {
      {"COMMON_NAME=Іван;TITLE=Інженер", false, 0, nullptr},
      {"COMMON_NAME=Іван", false, 0xC0800005,
       "C0800005 Контроль заполнения полей атрибутов в запросе на сертификат ключей владельца \"Іван\". "
       "Не заполнены поля: \"Должность\""},
      {"COMMON_NAME=Іван", true, 0, nullptr},  // the only missing field is one the profile hides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    // The profile is shared by all cases, so the mask is written on every pass, zero included.
    profile->excludedAttrMask = c.hideTitle ? title->flag : 0;
    TCBaseRequestParamMaker maker(profile, nullptr);
    ASSERT_EQ(maker.setReqParams(c.params), 0u);
    ASSERT_EQ(maker.prepareParams(), 0u);
    auto req = create(maker, "ec", "check");
    ASSERT_NE(req, nullptr);
    // The request leads back to its profile by itself; the checker below is built without one and
    // depends on this.
    ASSERT_EQ(req->profile(), profile);
    // Cleared after the request is built, so lines logged during its making don't count.
    lastLogLine.clear();
    TVY_HLogOutFunc prev = csSetVY_HLogOutFunc(keepLastLine);
    TCBaseRequestParamMaker checker;
    EXPECT_EQ(checker.checkReqObligatoryPars(req.get()), c.rc);
    // The previous hook returns straight after the check. The EXPECT between the two calls doesn't
    // leave the function, so a failed comparison can't skip this.
    csSetVY_HLogOutFunc(prev);
    if (c.logged) EXPECT_EQ(lastLogLine, c.logged);
    else EXPECT_EQ(lastLogLine, "");
  }
}

TEST_F(RequestFromParameters, ProfileExtensionsMissingFromARequestAreAdded) {
  TCXProfileDescriptor* profile = registerTestProfile();
  ASSERT_NE(profile, nullptr);
  TCBaseRequestParamMaker maker(profile, nullptr);
  ASSERT_EQ(maker.setReqParams("COMMON_NAME=Іван;TITLE=Інженер"), 0u);
  ASSERT_EQ(maker.prepareParams(), 0u);
  // Comes after prepareParams, which fills the list; the ASSERT also proves that the key usage had
  // been there to remove.
  ASSERT_TRUE(maker.x509Extensions().delByNid(NID_key_usage));
  auto req = create(maker, "rsa", "exts");
  ASSERT_NE(req, nullptr);
  ASSERT_EQ(req->extensions().byNid(NID_key_usage), nullptr);
  TCBaseRequestParamMaker checker;
  // Changes the request it is given: the key usage missing just before is found in the same object
  // afterwards. The result is the number of entries in the checker's full list.
  const int entries = checker.checkProfileExtsInReq(req.get());
  EXPECT_EQ(entries, checker.fullExtensions().count());
  EXPECT_GE(entries, 2);
  x509v3ext* ku = req->extensions().byNid(NID_key_usage);
  ASSERT_NE(ku, nullptr);
  X509_EXTENSION* ext = ku->get(false);
  // The crit="yes" of the profile's XML has to survive into the added extension.
  EXPECT_EQ(X509_EXTENSION_get_critical(ext), 1);
  TCBaseRequestParamMaker none;
  TVyX509Req withoutProfile;
  // A request without a profile is no error: there is nothing to compare with, so both checks
  // return zero.
  EXPECT_EQ(none.checkProfileExtsInReq(&withoutProfile), 0);
  EXPECT_EQ(none.checkReqObligatoryPars(&withoutProfile), 0u);
}

TEST_F(RequestFromParameters, AddressesOfTheSubjectReachItsAlternativeName) {
  // The IP row's target ends with a blank; the entry is found all the same.
  TCXProfileDescriptor profile("pf_host", "Вузол", "", 58, "CN");
  // The profile is a local one that is never registered; the maker works from the pointer alone.
  // The entry offers DNS and IP, the two names the parameter string fills.
  ASSERT_NE(profile.editedExtList.addEntry("subjectAltName?set:DNS,IP"), nullptr);
  TCBaseRequestParamMaker maker(&profile, nullptr);
  ASSERT_EQ(maker.setReqParams("COMMON_NAME=host.example.org;DNS=host.example.org;IP=192.0.2.7"), 0u);
  ASSERT_EQ(maker.prepareParams(), 0u);
  const std::string csr = makeRequest(maker, "ec", "host");
  ASSERT_FALSE(csr.empty());
  ASSERT_TRUE(pki_.ok("openssl req -verify -noout -in " + csr));
  const std::string text = pki_.output("openssl req -noout -text -in " + csr);
  EXPECT_NE(text.find("DNS:host.example.org"), std::string::npos) << text;
  EXPECT_NE(text.find("IP Address:192.0.2.7"), std::string::npos) << text;
}

}  // namespace
