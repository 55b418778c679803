/*
 * Loads profile descriptors from XML, changes them, saves them and checks that a reload gives the
 * same profile. The round-trip tests share one path: parse builds the node tree, initProfile fills
 * a descriptor from an element, changeProfile applies a partial element, saveProfileToXML writes
 * to a node, and a second initProfile reads that node back. Other tests use the registered
 * profiles and the new-keys list, which are shared by the whole process and cleared after each
 * test. The last one turns the loaded entries into certificate extensions and looks for them in
 * what openssl prints.
 */
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/cfg/xml_node_parser.h"
#include "core/profiles/profile_list.h"
#include "core/profiles/profile_xml.h"
#include "core/names/x509_name.h"
#include "core/xml/doc_log.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

namespace {

// A folder of its own for each use: test cases may run side by side.
std::string freshDir() {
  std::string tmpl = testing::TempDir() + "/vy-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer. If it fails,
  // the shared temporary folder is used instead.
  char* d = mkdtemp(tmpl.data());
  return d ? std::string(d) : testing::TempDir();
}

// Three elements for three cases: "user" is complete, "noid" lacks the id, and "noedit" has an id
// but no editedExts. Tests pick one by name with findNode.
const char* kProfileXml =
    "<profiles>"
    "<user capt=\"Користувач\" id=\"7\">"
    "  <subject><C val=\"UA\"/><O optional=\"yes\"/><CN/></subject>"
    "  <presetExts><basicConstraints crit=\"yes\"><CA val=\"FALSE\"/></basicConstraints>"
    "    <keyUsage type=\"set\" crit=\"yes\" val=\"digitalSignature,nonRepudiation\"/></presetExts>"
    "  <editedExts><subjectAltName><DNS/><email/></subjectAltName></editedExts>"
    "</user>"
    "<noid capt=\"x\"><subject><CN/></subject><presetExts/><editedExts/></noid>"
    "<noedit capt=\"x\" id=\"3\"><subject><CN/></subject><presetExts/></noedit>"
    "</profiles>";

// Returns the parser, not the node, because the tree belongs to it: callers keep it alive while
// they use rootPtr. The check is an EXPECT because gtest's fatal assertions cannot be used in a
// function that returns a value.
std::unique_ptr<TCXMLNodeParser> parse(const char* text) {
  auto p = std::make_unique<TCXMLNodeParser>();
  EXPECT_EQ(p->doParse(text), 0);
  return p;
}

// Searches the entire history, so a test has to clear the log first or an older message could
// match.
bool logged(const std::string& fragment) {
  for (const auto& r : vydoc::logHistory())
    if (r.text.find(fragment) != std::string::npos) return true;
  return false;
}

class Profiles : public testing::Test {
 protected:
  // Both lists outlive a test. Without this, a profile registered by one test would be found by
  // the next under the same id.
  void TearDown() override {
    getDefPFList()->clear();
    newKeysItemList()->clear();
  }
};

TEST_F(Profiles, MinimalElementGetsDefaults) {
  auto doc = parse(kProfileXml);
  TCXProfileDescriptor p;
  ASSERT_TRUE(initProfile(doc->rootPtr()->findNode("user"), &p));
  EXPECT_EQ(p.name(), "user");
  EXPECT_EQ(p.shortCaption, "Користувач");
  // The element gives one caption, "capt". The genitive form falls back to it unchanged and the
  // uid caption to its upper-case form, Cyrillic letters included.
  EXPECT_EQ(p.genitiveCaption, "Користувач");
  EXPECT_EQ(p.uidCaption, "КОРИСТУВАЧ");
  EXPECT_EQ(p.lifeDays, 0);
  EXPECT_EQ(p.changeWarnDays, 14);
  EXPECT_EQ(p.startLifeDays, 7);
  EXPECT_EQ(p.flags, pfStoreFullChain | pfMayBeForSign | pfSDACompartible);
  // The three names are C, O and CN; the preset extensions are basicConstraints and keyUsage, and
  // subjectAltName is the editable one.
  EXPECT_EQ(p.nameList.count(), 3);
  EXPECT_EQ(p.presetExtList.count(), 2);
  EXPECT_EQ(p.editedExtList.count(), 1);
}

TEST_F(Profiles, MissingItemsAreReported) {
  auto doc = parse(kProfileXml);
  vydoc::clearLogHistory();
  TCXProfileDescriptor a, b;
  EXPECT_FALSE(initProfile(doc->rootPtr()->findNode("noid"), &a));
  EXPECT_TRUE(logged("отсутствует атрибут \"id\""));
  EXPECT_FALSE(initProfile(doc->rootPtr()->findNode("noedit"), &b));
  // A missing child element is reported with the same wording as a missing attribute. The quoted
  // name differs from the first message, so the log needs no clearing in between.
  EXPECT_TRUE(logged("отсутствует атрибут \"editedExts\""));
}

TEST_F(Profiles, FlagsWriteAndReadBack) {
  auto doc = parse(kProfileXml);
  TCXProfileDescriptor p;
  ASSERT_TRUE(initProfile(doc->rootPtr()->findNode("user"), &p));
  // The loaded profile has pfMayBeForSign from the defaults, so the "no" here has a set bit to
  // clear.
  auto upd = parse("<user><profileFlags pfMayBeForSign=\"no\"/></user>");
  changeProfile(upd->rootPtr(), &p);
  EXPECT_FALSE(p.flags & pfMayBeForSign);

  TCXMLNode out("x");
  ASSERT_TRUE(saveProfileToXML(&p, &out));
  // The dot in the path leads from the child element profileFlags to its attribute.
  EXPECT_EQ(out.getStringAttrNC("profileFlags.pfMayBeForSign", ""), "no");
  EXPECT_EQ(out.getAttribute("lifeDays"), nullptr);  // defaults are not written
  TCXProfileDescriptor again;
  ASSERT_TRUE(initProfile(&out, &again));
  EXPECT_EQ(again.flags, p.flags);
  EXPECT_EQ(again.nameList.count(), p.nameList.count());
  // Compares the entries themselves, where the line above compares only a count.
  EXPECT_TRUE(again.presetExtList.equal(&p.presetExtList));
}

// Bits of "flags" that no profileFlags attribute names survive a save and a
// reload; an unreadable profileFlags value counts as its default. The input
// is the one the profiles fuzz target found
// (fuzz/corpus/core_profiles/flags-unnamed-bit).
TEST_F(Profiles, FlagBitsWithoutANameReloadEqual) {
  // The literal is split after \xD5 because a hex escape takes in every hex digit that follows;
  // unsplit, the 6 and 5 would become part of the escape.
  auto doc = parse("<profiles><p capt=\"x\" id=\"3\" lifeDays=\"\xD5" "65\" flags=\"0x50\"><subject><CN/></subject>"
                   "<presetExts/><editedExts/><profileFlags pfMayBeForSign=\")o\"/></p></profiles>");
  TCXProfileDescriptor p;
  ASSERT_TRUE(initProfile(doc->rootPtr()->findNode("p"), &p));
  EXPECT_EQ(p.flags & 0x40u, 0x40u);
  EXPECT_TRUE(p.flags & pfMayBeForSign);
  TCXMLNode out("x");
  ASSERT_TRUE(saveProfileToXML(&p, &out));
  // The input 0x50 is 0x40 plus 0x10, yet "flags" is saved as 0x40 alone: it carries just the bits
  // without a name, and the named ones travel in profileFlags.
  EXPECT_EQ(out.getStringAttrNC("flags", ""), "0x40");
  TCXProfileDescriptor again;
  ASSERT_TRUE(initProfile(&out, &again));
  EXPECT_EQ(again.flags, p.flags);
}

// The id is required when a profile is read, so it is written for every
// value, 0 included.
TEST_F(Profiles, IdIsWrittenForEveryValue) {
  // Zero is the value that a rule of leaving out defaults, as used for lifeDays, would lose; the
  // reload would then fail for want of an id.
  for (int id : {0, 1, 7, 255}) {
    auto doc = parse(kProfileXml);
    TCXProfileDescriptor p;
    ASSERT_TRUE(initProfile(doc->rootPtr()->findNode("user"), &p));
    p.id = id;
    TCXMLNode out("x");
    ASSERT_TRUE(saveProfileToXML(&p, &out));
    EXPECT_EQ(out.getStringAttrNC("id", ""), std::to_string(id));
    TCXProfileDescriptor again;
    ASSERT_TRUE(initProfile(&out, &again)) << id;
    EXPECT_EQ(again.id, id);
  }
}

// A set extension's members keep what follows their names through a save
// and a reload: a value, '=' in it included, type and marks, and separators
// written as %XX. The first row is the smallest input that lost its value
// (fuzz/corpus/core_profiles/set-member-value).
TEST_F(Profiles, SetMembersReloadEqual) {
  struct Row {
    const char* val;
    const char* member;
    const char* value;
  };
  // The first '=' ends the name, so "a=b=c" is member "a" with value "b=c". Escapes are decoded
  // after the list is split: "x=1%2C2%3B3" stays one member and its value becomes "1,2;3". A '%'
  // without two hex digits behind it, as in "100%", is kept as it is.
  const Row rows[] = {
      {"a==", "a", "="},
      {"a=b=c", "a", "b=c"},
      {"digitalSignature,x=1%2C2%3B3", "x", "1,2;3"},
      {"x?~#int=v", "x", "v"},
      {"x=100%", "x", "100%"},
      {"a?=", "a", ""},  // found by the profiles fuzz target: "a" alone reads back as "A"
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.val);
    const std::string xml = std::string("<p capt=\"x\" id=\"1\"><subject><CN/></subject><presetExts>") +
                            "<ku type=\"set\" val=\"" + row.val + "\"/></presetExts><editedExts/></p>";
    auto doc = parse(xml.c_str());
    TCXProfileDescriptor p;
    ASSERT_TRUE(initProfile(doc->rootPtr(), &p));
    // The profile has one preset extension, so index 0 is the set under test.
    TCXEditsEntry* member = p.presetExtList.at(0)->subEntries()->find(row.member, false);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->Value(), row.value);
    TCXMLNode out("x");
    ASSERT_TRUE(saveProfileToXML(&p, &out));
    TCXProfileDescriptor again;
    ASSERT_TRUE(initProfile(&out, &again));
    // The direct checks above cover the first load; this one shows that saving did not lose or
    // alter anything in the whole list. On failure it prints the saved value.
    EXPECT_TRUE(again.presetExtList.equal(&p.presetExtList)) << out.getStringAttrNC("presetExts.ku.val", "");
  }
  // A value given in code, with separators and trailing blanks, comes back whole.
  auto doc = parse("<p capt=\"x\" id=\"1\"><subject><CN/></subject><presetExts>"
                   "<ku type=\"set\" val=\"a\"/></presetExts><editedExts/></p>");
  TCXProfileDescriptor p;
  ASSERT_TRUE(initProfile(doc->rootPtr(), &p));
  // Set past the parser, so the writer alone must protect the comma, the semicolon and the last
  // blank. The percent sign needs it too: left as it is, "%41" would come back as "A".
  p.presetExtList.at(0)->subEntries()->at(0)->Value() = "x, y; %41 ";
  TCXMLNode out("x");
  ASSERT_TRUE(saveProfileToXML(&p, &out));
  TCXProfileDescriptor again;
  ASSERT_TRUE(initProfile(&out, &again));
  EXPECT_EQ(again.presetExtList.at(0)->subEntries()->at(0)->Value(), "x, y; %41 ");
}

// The text a profile is saved as.
std::string savedText(TCXProfileDescriptor& p) {
  // The node name is fixed, so two saved texts can differ only in what the profile wrote.
  TCXMLNode out("p");
  EXPECT_TRUE(saveProfileToXML(&p, &out));
  std::vector<std::string> lines;
  EXPECT_TRUE(out.putStrings(lines, -1, true));
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Save, load, save: a set extension is written the same bytes both times,
// its empty items kept. Members of no type (written "?undef" before, then
// read as text and written "?str") and an empty item between two others
// are the smallest inputs that changed.
TEST_F(Profiles, SetExtensionSavesTheSameBytesAgain) {
  // A set can be given as child elements or as a val list, and both are saved as a list: the first
  // two rows start differently and end as "a?str=1.2.3". The rows with commas keep their empty
  // items, even one at the end.
  const struct {
    const char* ext;
    const char* firstVal;  // the set's value as first saved
  } rows[] = {
      {"<ku type=\"set\"><a val=\"1.2.3\"/></ku>", "a?str=1.2.3"},
      {"<ku type=\"set\" val=\"a?undef=1.2.3\"/>", "a?str=1.2.3"},
      {"<ku type=\"set\" val=\"digitalSignature,,nonRepudiation\"/>", "digitalSignature,,nonRepudiation"},
      {"<ku type=\"set\" val=\"xx1,yy1,\"/>", "xx1,yy1,"},
      {"<ku type=\"set\" val=\",\"/>", ","},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ext);
    const std::string xml = std::string("<p capt=\"x\" id=\"1\"><subject><CN/></subject><presetExts>") + row.ext +
                            "</presetExts><editedExts/></p>";
    auto doc = parse(xml.c_str());
    TCXProfileDescriptor first;
    ASSERT_TRUE(initProfile(doc->rootPtr(), &first));
    const std::string saved = savedText(first);
    // Checks the first text against the expected value as well; comparing the two saves alone
    // would miss an item lost in the same way both times.
    EXPECT_NE(saved.find(std::string("val=\"") + row.firstVal + "\""), std::string::npos) << saved;
    auto reread = parse(saved.c_str());
    TCXProfileDescriptor second;
    ASSERT_TRUE(initProfile(reread->rootPtr(), &second));
    EXPECT_EQ(savedText(second), saved);
  }
}

TEST_F(Profiles, ChangeTouchesOnlyWhatTheElementHolds) {
  auto doc = parse(kProfileXml);
  TCXProfileDescriptor p;
  ASSERT_TRUE(initProfile(doc->rootPtr()->findNode("user"), &p));
  // The copy is taken before the change. Putting lifeDays back from it and comparing the whole
  // descriptor shows that no other field moved.
  TCXProfileDescriptor before(p);
  auto upd = parse("<user lifeDays=\"365\"/>");
  changeProfile(upd->rootPtr(), &p);
  EXPECT_EQ(p.lifeDays, 365);
  p.lifeDays = before.lifeDays;
  EXPECT_TRUE(p.equal(before));
}

TEST_F(Profiles, PrintHeadersAndDefaults) {
  auto* a = new TCXProfileDescriptor("a", "A", "A", 1, "CN");
  auto* b = new TCXProfileDescriptor("b", "B", "B", 2, "CN");
  // The list takes over profiles made with new, so the tests never delete them.
  registerXProfile(a);
  registerXProfile(b);
  auto doc = parse("<prints><a><Header>[b]bold[/b] &amp; more</Header></a>"
                   "<default><Header>def</Header><Footer>[i]f[/i]</Footer></default></prints>");
  initXMLProfilePrints(doc->rootPtr());
  // Square-bracket tags become markup and the XML entity becomes a plain ampersand.
  EXPECT_EQ(a->printHeader, "<b>bold</b> & more");
  // Profile "a" has its own element without a Footer, and the default's footer does not fill the
  // gap. The default serves only "b", which has no element of its own.
  EXPECT_EQ(a->printFooter, "");
  EXPECT_EQ(b->printHeader, "def");
  EXPECT_EQ(b->printFooter, "<i>f</i>");
}

TEST_F(Profiles, RegistrationAndFlatFunctions) {
  auto* p5 = new TCXProfileDescriptor("five", "Five", "Five", 5, "CN");
  registerXProfile(p5);
  auto* p5b = new TCXProfileDescriptor("fiveB", "Five B", "Five B", 5, "CN");
  registerXProfile(p5b);  // frees the first
  // Two profiles cannot share an id: the later one replaces the earlier, so the count stays 1 and
  // the pointer to the first must not be used any more.
  EXPECT_EQ(getXProfileInt(5), p5b);
  EXPECT_EQ(getDefPFList()->count(), 1);

  auto* d = new TCXProfileDescriptor("default", "Default", "Default", 0, "CN");
  registerXProfile(d);
  EXPECT_EQ(getXProfileInt(0), d);
  unRegisterXProfile(0);
  EXPECT_EQ(getXProfileInt(0), nullptr);

  auto* p7 = new TCXProfileDescriptor("seven", "Seven", "Seven", 7, "CN");
  registerXProfile(p7);
  // Registration builds the OID from a fixed prefix and the id, here 7 as the last number, and
  // stores it both in oidText and in an added velmarProfileID extension.
  EXPECT_EQ(p7->oidText, "1.3.6.1.4.1.32473.2.1.12.7");
  TCX509ExtEntry* pid = p7->presetExtList.findEntry("velmarProfileID");
  ASSERT_NE(pid, nullptr);
  EXPECT_EQ(pid->getValue(), p7->oidText);
  EXPECT_EQ(getXProfileStr("1.3.6.1.4.1.32473.2.1.12.7"), p7);
  EXPECT_STREQ(getProfileCaption("1.3.6.1.4.1.32473.2.1.12.7"), "Seven");
  // Id 0 was unregistered above, so the caption is an empty string and not null.
  EXPECT_STREQ(getProfileCaptionInt(0), "");

  auto* noPid = new TCXProfileDescriptor("eight", "Eight", "Eight", 8, "CN");
  noPid->flags = pfNoAddPIDExt | pfAddCertPolicy;
  noPid->presetExtList.addEntry("certificatePolicies?set:1.2.3.4");
  registerXProfile(noPid);
  EXPECT_EQ(noPid->presetExtList.findEntry("velmarProfileID"), nullptr);
  EXPECT_EQ(noPid->presetExtList.findEntry("certificatePolicies")->getValue(), "1.2.3.4,1.3.6.1.4.1.32473.2.1.12.8");

  pfSetDefCertLifeDays(730);
  // Profile 7 has no lifetime of its own, so the default of 730 applies, as it does for the
  // unknown id 99 and the empty string. Passing true asks for startLifeDays instead.
  EXPECT_EQ(pfGetCertLifeDays(7, false), 730);
  p7->startLifeDays = 3;
  EXPECT_EQ(pfGetCertLifeDays(7, true), 3);
  EXPECT_EQ(pfGetCertLifeDays(99, false), 730);
  EXPECT_EQ(pfGetCertLifeDaysStr("", false), 730);
  EXPECT_EQ(pfGetChangeWarnDays(99), 14);
  // The default is shared by the process and TearDown does not reset it, so the test puts it back
  // itself.
  pfSetDefCertLifeDays(0);

  // The new-keys list never keeps a freed profile.
  initNewKeysItemList("seven, fiveB,unknown");
  // Two of the three names remain: the unknown one is left out, and the blank before "fiveB" does
  // no harm.
  EXPECT_EQ(newKeysItemList()->size(), 2u);
  EXPECT_TRUE(isUsableProfile(7));
  unRegisterXProfile(7);
  EXPECT_FALSE(isUsableProfile(7));
  // Removing the profile also takes it off this list, which would otherwise hold a pointer to a
  // freed object.
  EXPECT_EQ(newKeysItemList()->size(), 1u);
}

TEST_F(Profiles, TemplateFileNames) {
  std::string dir = freshDir() + "/tmpl";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "/nctx'").c_str()), 0);
  std::ofstream(dir + "/nctx/mine.pft") << "x";
  TCXProfileDescriptor p;
  // The default name is returned although no such file was created here, so a caller cannot take
  // the result as proof that the file exists.
  EXPECT_EQ(p.getTemplateFileName(dir.c_str()), dir + "/nctx/vyx509Template2.pft");
  p.templateName = "mine";
  // The name is used because nctx/mine.pft exists; "absent" and the name with path steps below
  // both end at the default.
  EXPECT_EQ(p.getTemplateFileName(dir.c_str()), dir + "/nctx/mine.pft");
  p.templateName = "absent";
  EXPECT_EQ(p.getTemplateFileName(dir.c_str()), dir + "/nctx/vyx509Template2.pft");
  p.templateName = "../../etc/x";
  EXPECT_EQ(p.getTemplateFileName(dir.c_str()), dir + "/nctx/vyx509Template2.pft");
}

// A profile loads, is changed and saved, and its entries become the
// extensions OpenSSL prints.
TEST_F(Profiles, LoadedChangedSavedAndPrintedByOpenSSL) {
  VY_NEED_ORACLE(vytest::Oracle::kXmllint);
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  std::string dir = freshDir();
  std::string path = dir + "/profile.xcfg";
  std::ofstream(path) << kProfileXml;
  TCXMLNodeParser doc;
  ASSERT_EQ(doc.load(path.c_str()), 0);
  TCXProfileDescriptor p;
  ASSERT_TRUE(initProfile(doc.rootPtr()->findNode("user"), &p));
  // The update gives basicConstraints no crit attribute, yet the printout below must still say
  // critical: merging changes CA and keeps the mark from the first load. extendedKeyUsage is new
  // and makes the third preset extension.
  auto upd = parse("<user><presetExts><basicConstraints><CA val=\"TRUE\"/></basicConstraints>"
                   "<extendedKeyUsage val=\"clientAuth\"/></presetExts></user>");
  changeProfile(upd->rootPtr(), &p);
  TCXMLNode* node = doc.rootPtr()->findNode("user");
  // Emptied first, so the file written next holds what saveProfileToXML produced and no leftovers
  // of the old element.
  node->freeAll(true);
  ASSERT_TRUE(saveProfileToXML(&p, node));
  // A null path writes back to the file the document was loaded from, which xmllint and the second
  // parser then read.
  ASSERT_EQ(doc.save(nullptr), 0);
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);

  TCXMLNodeParser reread;
  ASSERT_EQ(reread.load(path.c_str()), 0);
  TCXProfileDescriptor q;
  ASSERT_TRUE(initProfile(reread.rootPtr()->findNode("user"), &q));
  ASSERT_EQ(q.presetExtList.count(), 3);

  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  // The field counts from zero, so 2 means version 3, the version that allows extensions.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 2);
  TVyX509Name subject;
  subject.addEntryByName("C", "UA");
  subject.addEntryByName("CN", "Тест");
  X509_set_subject_name(x, subject.get(false));
  // The same name as issuer and subject, together with signing by the certificate's own key, makes
  // it self-signed.
  X509_set_issuer_name(x, subject.get(false));
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, key);
  for (int i = 0; i < q.presetExtList.count(); ++i) {
    // X509_add_ext stores a copy, so the extension made here is still ours to free in each round.
    X509_EXTENSION* e = q.presetExtList.at(i)->createV3Ext();
    ASSERT_NE(e, nullptr) << q.presetExtList.at(i)->name();
    X509_add_ext(x, e, -1);
    X509_EXTENSION_free(e);
  }
  // Signing comes last because the signature covers the names, dates, key and extensions set
  // above.
  X509_sign(x, key, EVP_sha256());
  std::string pem = dir + "/profile_cert.pem";
  FILE* f = fopen(pem.c_str(), "wb");
  PEM_write_X509(f, x);
  // Closing flushes the file, which has to be complete before openssl opens it below.
  fclose(f);
  X509_free(x);
  EVP_PKEY_free(key);
  std::string out = dir + "/profile_cert.txt";
  ASSERT_EQ(std::system(("openssl x509 -noout -text -in '" + pem + "' > '" + out + "'").c_str()), 0);
  const std::string text = vytest::FileText(out);
  EXPECT_NE(text.find("X509v3 Basic Constraints: critical"), std::string::npos) << text;
  EXPECT_NE(text.find("CA:TRUE"), std::string::npos) << text;
  EXPECT_NE(text.find("X509v3 Key Usage: critical"), std::string::npos) << text;
  EXPECT_NE(text.find("Digital Signature, Non Repudiation"), std::string::npos) << text;
  EXPECT_NE(text.find("TLS Web Client Authentication"), std::string::npos) << text;
}

}  // namespace
