// A profile's excluded attributes: read from and written to its XML, applied
// to a request's subject and extensions, the names they hide, and the
// entries of hidden attributes offered for editing; and the lists of excluded
// attributes on their own.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cfg/xml_node_parser.h"
#include "core/descr/x509_entry.h"
#include "core/ext/x509v3_ext.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/names/x509_name.h"
#include "core/oid/oid_table.h"
#include "core/profiles/excluded_attrs.h"
#include "core/profiles/profile_descriptor.h"
#include "core/profiles/profile_xml.h"

namespace {

// Loads a profile from this text for each fixture test and checks the effects of its excluded
// attributes. Parsing turns the lists into text plus a bit mask. The tests then apply them to a
// subject and an extension list, to a list of field names and to the entries offered for editing.
// The two helpers decode an extension again to see what is left in it. The last two tests build
// the lists by hand and need no profile.
const char* kProfileXml =
    "<profiles>"
    "<user capt=\"User\" id=\"9\">"
    "  <subject><CN/><serialNumber/><title/></subject>"
    "  <presetExts/>"
    "  <editedExts><subjectDirectoryAttributes><DRFOU_Code/><unzr/></subjectDirectoryAttributes>"
    "    <subjectAltName><DNS/><email/></subjectAltName></editedExts>"
    "  <certExcludedAttributes>"
    "    <subject val=\" CN , serialNumber\"/>"
    "    <subjectAltName val=\"email\"/>"
    "    <subjectDirectoryAttributes val=\"DRFOU_Code\"/>"
    "    <issuerAltName val=\"\"/>"
    "  </certExcludedAttributes>"
    "</user>"
    "</profiles>";

class ProfileExclusions : public ::testing::Test {
 protected:
  // Runs once, before the first fixture test. The two short names must be known by then, because
  // the tests turn them into NIDs with OBJ_sn2nid and back with OBJ_nid2sn.
  static void SetUpTestSuite() {
    VyXOidTable().addOID("DRFOU_Code", "DRFOU code", "1.2.804.2.1.1.1.11.1.4.1.1", 0);
    VyXOidTable().addOID("unzr", "unzr", "1.3.6.1.4.1.32473.99.3", 0);
  }
  // Parses the text afresh for every test, so a test may change profile_, for example by zeroing
  // its mask. A failed assertion here keeps the test body from running on a half-read profile.
  void SetUp() override {
    ASSERT_EQ(doc_.doParse(kProfileXml), 0);
    ASSERT_TRUE(initProfile(doc_.rootPtr()->findNode("user"), &profile_));
  }
  TCXMLNodeParser doc_;
  TCXProfileDescriptor profile_;
};

// Mask bits, written as literals so that renumbering them breaks the test. A bit is not a
// descriptor index: email is bit 8 here but descriptor 5 below, and DRFOU_Code is bit 25 but
// descriptor 8.
constexpr uint64_t kCN = 0x1, kSerial = 0x8, kDrfou = 0x2000000, kEmail = 0x100;

// Returns the GENERAL_NAME types in their stored order. The decoded stack belongs to the caller
// and is freed here. For a null stack OpenSSL reports -1 elements, so the loop is skipped and the
// result is empty.
std::vector<int> sanKinds(const TX509v3ExtList& list) {
  std::vector<int> out;
  auto* names = static_cast<GENERAL_NAMES*>(list.d2iExt(NID_subject_alt_name));
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) out.push_back(sk_GENERAL_NAME_value(names, i)->type);
  GENERAL_NAMES_free(names);
  return out;
}

// Returns the short names of the directory attributes in their stored order. An OID that was not
// registered would come out as "UNDEF".
std::vector<std::string> sdaNames(const TX509v3ExtList& list) {
  std::vector<std::string> out;
  auto* attrs = static_cast<STACK_OF(X509_ATTRIBUTE)*>(list.d2iExt(NID_subject_directory_attributes));
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(attrs); ++i)
    out.push_back(OBJ_nid2sn(OBJ_obj2nid(X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(attrs, i)))));
  sk_X509_ATTRIBUTE_pop_free(attrs, X509_ATTRIBUTE_free);
  return out;
}

}  // namespace

TEST_F(ProfileExclusions, ReadFromXmlWithTheirMask) {
  // The bits of all three lists are joined: 0x1 + 0x8 + 0x100 + 0x2000000 = 0x2000109.
  EXPECT_EQ(profile_.excludedAttrMask, kCN | kSerial | kEmail | kDrfou);
  ASSERT_EQ(profile_.excludedAttrs.count(), 3);  // the empty list is skipped
  // The text " CN , serialNumber" is stored without the blanks around its names, so later
  // comparisons see bare names.
  EXPECT_STREQ(profile_.excludedAttrs.find("subject")->attributes(), "CN,serialNumber");
  EXPECT_STREQ(profile_.excludedAttrs.find("subjectAltName")->attributes(), "email");
  EXPECT_EQ(profile_.excludedAttrs.find("issuerAltName"), nullptr);
}

TEST_F(ProfileExclusions, WrittenAndReadBack) {
  TCXMLNode written("out");
  ASSERT_TRUE(saveProfileToXML(&profile_, &written));
  TCXProfileDescriptor again;
  // The node that was written is itself the profile node, so it is passed on directly, without a
  // search for "user".
  ASSERT_TRUE(initProfile(&written, &again));
  EXPECT_EQ(again.excludedAttrMask, profile_.excludedAttrMask);
  EXPECT_TRUE(again.excludedAttrs.equal(&profile_.excludedAttrs));

  TCXProfileDescriptor copy(profile_);
  EXPECT_TRUE(copy.equal(profile_));
  EXPECT_EQ(copy.excludedAttrMask, profile_.excludedAttrMask);
  // Changing the copy must make the two differ. If both shared one set of lists, they would still
  // compare equal.
  copy.excludedAttrs.addAttribute("subject", "title");
  EXPECT_FALSE(copy.equal(profile_));
  copy.clear();
  EXPECT_EQ(copy.excludedAttrs.count(), 0);
  // The mask has to be reset along with the lists, since it alone can still hide attributes.
  EXPECT_EQ(copy.excludedAttrMask, 0u);
}

TEST_F(ProfileExclusions, AppliedToSubjectAndExtensions) {
  TVyX509Name subject;
  subject.addEntryByName("CN", "Name");
  subject.addEntryByName("serialNumber", "TINUA-1234567890");
  subject.addEntryByName("O", "Org");
  profile_.excludeSubjectAttributes(subject);
  ASSERT_EQ(subject.entryCount(), 1);
  EXPECT_EQ(subject.getEntryByNid(NID_organizationName), "Org");

  STACK_OF(X509_EXTENSION)* stack = nullptr;
  GENERAL_NAMES* san = GENERAL_NAMES_new();
  for (auto [type, text] : {std::pair{GEN_EMAIL, "a@b.ua"}, std::pair{GEN_DNS, "host.ua"}}) {
    ASN1_IA5STRING* s = ASN1_IA5STRING_new();
    ASN1_STRING_set(s, text, -1);
    // Ownership moves inwards: the string goes to the general name and the name to the stack, so
    // freeing san releases all of them.
    GENERAL_NAME* g = GENERAL_NAME_new();
    GENERAL_NAME_set0_value(g, type, s);
    sk_GENERAL_NAME_push(san, g);
  }
  // The names are encoded into a new extension, so san still belongs to the test and is freed
  // next. The null stack is allocated by this call.
  X509V3_add1_i2d(&stack, NID_subject_alt_name, san, 0, X509V3_ADD_APPEND);
  GENERAL_NAMES_free(san);
  STACK_OF(X509_ATTRIBUTE)* sda = sk_X509_ATTRIBUTE_new_null();
  for (const char* sn : {"DRFOU_Code", "unzr"}) {
    ASN1_STRING* s = ASN1_STRING_type_new(V_ASN1_PRINTABLESTRING);
    ASN1_STRING_set(s, "12345", -1);
    // The attribute takes over the string, and the stack takes over the attribute, so one pop_free
    // below releases both.
    sk_X509_ATTRIBUTE_push(sda, X509_ATTRIBUTE_create(OBJ_sn2nid(sn), V_ASN1_PRINTABLESTRING, s));
  }
  X509V3_add1_i2d(&stack, NID_subject_directory_attributes, sda, 0, X509V3_ADD_APPEND);
  sk_X509_ATTRIBUTE_pop_free(sda, X509_ATTRIBUTE_free);
  // The source stack is freed right after this, so the list must not depend on it.
  TX509v3ExtList exts(stack);
  sk_X509_EXTENSION_pop_free(stack, X509_EXTENSION_free);

  profile_.excludeExtentionAttributes(exts);
  // One name of each extension is excluded and the other has to survive: email goes and DNS stays,
  // DRFOU_Code goes and unzr stays.
  EXPECT_EQ(sanKinds(exts), std::vector<int>{GEN_DNS});
  EXPECT_EQ(sdaNames(exts), std::vector<std::string>{"unzr"});
}

TEST_F(ProfileExclusions, HiddenNamesAreRemoved) {
  // A name is hidden both bare and with its "subject." prefix. Matching is case-sensitive, so "cn"
  // stays, as do unknown names and known ones that are not excluded, such as title.
  struct {
    const char* name;
    bool stays;
  } rows[] = {{"CN", false},        {"subject.CN", false}, {"serialNumber", false}, {"O", true},
              {"unknownField", true}, {"cn", true},        {"title", true},          {"email", false}};
  TCStringList names;
  for (const auto& row : rows) names.add(row.name);
  profile_.removeHiddenMissingAttrs(&names);
  // The expected names are collected in table order, so the comparison also proves that removal
  // keeps the order.
  std::vector<std::string> expected, left;
  for (const auto& row : rows)
    if (row.stays) expected.push_back(row.name);
  for (int i = 0; i < names.count(); ++i) left.push_back(names.textAt(i));
  EXPECT_EQ(left, expected);
  // A null list is accepted and ignored.
  profile_.removeHiddenMissingAttrs(nullptr);
}

TEST_F(ProfileExclusions, EditedEntriesOfHiddenAttributesAreOffered) {
  TCX509EntryList out;
  // The result is false even though four entries are added, so it does not tell whether the list
  // was filled.
  EXPECT_FALSE(profile_.intExcludedExtList(out, true));
  // Lock password, its question, then the hidden attributes the profile lets
  // the user edit (CN and serialNumber are not among its edited extensions).
  ASSERT_EQ(out.count(), 4);
  EXPECT_EQ(out.at(0)->name(), "lockPass");
  EXPECT_EQ(out.at(0)->getCaption(), "Пароль блокирования сертификата");
  EXPECT_EQ(out.at(0)->attrDescriptor(), getAttrDescriptorByIndex(0));
  // Both flags are masked out first, so other flags on the entry do not matter.
  EXPECT_EQ(out.at(0)->getFlags() & (xefLockPass | xefOptional), xefLockPass | xefOptional);
  EXPECT_EQ(out.at(1)->name(), "lq");
  EXPECT_EQ(out.at(1)->attrDescriptor(), nullptr);
  EXPECT_EQ(out.at(2)->name(), "email");
  EXPECT_EQ(out.at(2)->attrDescriptor(), getAttrDescriptorByIndex(5));
  EXPECT_EQ(out.at(3)->name(), "DRFOU_Code");
  EXPECT_EQ(out.at(3)->attrDescriptor(), getAttrDescriptorByIndex(8));
  // The entries are copies: the profile's own stay unbound.
  EXPECT_EQ(profile_.editedExtList.findByName("DRFOU_Code", true)->attrDescriptor(), nullptr);

  TCX509EntryList none;
  // The lists still hold three descriptors, yet the email and DRFOU_Code entries disappear: the
  // mask decides what is offered.
  profile_.excludedAttrMask = 0;
  profile_.flags |= pfLockPassRequired;
  profile_.intExcludedExtList(none, true);
  ASSERT_EQ(none.count(), 2);
  // With the lock password required by the profile, its entry is no longer optional.
  EXPECT_EQ(none.at(0)->getFlags() & xefOptional, 0u);
}

// The lists themselves, without a profile around them.
TEST(ExcludedAttrLists, ListsFromXml) {
  TCXMLNode root("excluded");
  auto* subject = new TCXMLNode("subject");
  subject->addAttribute("val", " CN ,\ttitle ");
  auto* sda = new TCXMLNode("subjectDirectoryAttributes");
  sda->addAttribute("val", "unzr");
  auto* empty = new TCXMLNode("subjectAltName");
  root.insert(subject);
  root.insert(sda);
  root.insert(empty);
  TCExcludedAttrList list;
  // Starts with bits 0 to 2 set to show that the old value is replaced: bits 1 and 2 are gone
  // afterwards.
  uint64_t flags = 7;
  EXPECT_TRUE(list.fromXML(&root, flags));
  // The last bit is bit 32, so the mask needs a 64-bit type.
  EXPECT_EQ(flags, 0x1u | 0x80000000u | 0x100000000u);
  // The subjectAltName node has no val attribute and gives no descriptor.
  ASSERT_EQ(list.count(), 2);
  EXPECT_STREQ(list.find("subject")->attributes(), "CN,title");
  EXPECT_STREQ(list.find("subjectDirectoryAttributes")->attributes(), "unzr");

  // Adding a name twice leaves the text as it was; the descriptor's own method reports the
  // duplicate with null.
  list.addAttribute("subject", "CN");
  EXPECT_STREQ(list.find("subject")->attributes(), "CN,title");
  EXPECT_EQ(list.find("subject")->addAttribute("title"), nullptr);
  list.removeAttribute("subject", "CN");
  // This removes the last name, but the subject descriptor stays with an empty text. That is why
  // the next call returns "" while an unknown descriptor gives null.
  EXPECT_FALSE(list.find("subject")->removeAttribute("title"));
  EXPECT_STREQ(list.removeAttribute("subject", "none"), "");
  EXPECT_EQ(list.removeAttribute("nothing", "x"), nullptr);

  TCExcludedAttrList copy;
  copy.copyFrom(list);
  EXPECT_TRUE(copy.equal(&list));
  copy.addAttribute("subject", "O");
  EXPECT_FALSE(copy.equal(&list));

  // A list longer than the buffer is cut, never overrun.
  TCExcludedAttrExtDescriptor d("x");
  const std::string longList(400, 'a');
  d.setAttributesList(longList.c_str());
  EXPECT_EQ(strlen(d.attributes()), 255u);
  char small[8];
  // The size includes the terminator, so 8 bytes hold seven characters.
  d.getAttrList(small, sizeof small);
  EXPECT_STREQ(small, "aaaaaaa");
}

TEST(ExcludedAttrLists, SubjectAndAltNames) {
  TVyX509Name subject;
  subject.addEntryByName("CN", "Name");
  subject.addEntryByName("title", "Boss");
  subject.addEntryByName("O", "Org");
  TCExcludedAttrList list;
  list.addDescriptor("subject", "CN, title");
  list.processSubject(subject);
  EXPECT_EQ(subject.entryCount(), 1);
  EXPECT_EQ(subject.getEntryByNid(NID_organizationName), "Org");

  // A dotted name removes one field inside the directory name. With O excluded, the name stays
  // with its CN; with O and CN both excluded, nothing is left in it and the whole dirName goes.
  struct {
    const char* exclude;
    std::vector<int> left;
  } rows[] = {{"email", {GEN_DNS, GEN_DIRNAME}},
              {"email,DNS", {GEN_DIRNAME}},
              {"dirName.O", {GEN_EMAIL, GEN_DNS, GEN_DIRNAME}},
              {"email,DNS,dirName.O,dirName.CN", {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.exclude);
    TX509v3ExtList exts;
    // An extension without any exclusion, which has to survive every row.
    exts.addExt(NID_basic_constraints, TCString("CA:FALSE"), nullptr);
    x509v3ext* san = new x509v3ext(NID_subject_alt_name, "@san",
                                   "email.1 = a@example.org\nDNS.1 = a.example\ndirName.1 = dn\n[dn]\nO = Org\nCN = Name");
    ASSERT_TRUE(san->isValid());
    exts.insert(san);
    TCExcludedAttrList l;
    l.addDescriptor("subjectAltName", row.exclude);
    l.processExtList(exts);
    EXPECT_EQ(sanKinds(exts), row.left);
    // When no name is left, the extension itself is removed instead of staying behind empty.
    EXPECT_EQ(exts.byNid(NID_subject_alt_name) == nullptr, row.left.empty());
    EXPECT_NE(exts.byNid(NID_basic_constraints), nullptr);
    if (std::string(row.exclude) == "dirName.O") {
      auto* names = static_cast<GENERAL_NAMES*>(exts.d2iExt(NID_subject_alt_name));
      // The directory name is third, after email and DNS. It points into names, so only names is
      // freed.
      X509_NAME* dn = sk_GENERAL_NAME_value(names, 2)->d.directoryName;
      EXPECT_EQ(X509_NAME_entry_count(dn), 1);
      EXPECT_EQ(X509_NAME_get_index_by_NID(dn, NID_commonName, -1), 0);
      GENERAL_NAMES_free(names);
    }
  }
}
