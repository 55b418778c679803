/*
 * Checks the wrapper around X509_NAME against OpenSSL: which ASN.1 string type a value gets, how
 * names turn into text and HTML, when two names count as equal, and how DER is read. Values go in
 * and come out as UTF-8, whatever string type holds them. Reading DER either replaces the whole
 * name and returns the position after it, or returns the starting position and leaves the name as
 * it was. The last tests depend on that rule to tell refused encodings from accepted ones.
 */
#include "core/names/x509_name.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/objects.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/names/name_list.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

namespace {

// A folder of its own for each use: test cases may run side by side.
std::string freshDir() {
  std::string tmpl = testing::TempDir() + "/vy-XXXXXX";
  // mkdtemp replaces the X's in the buffer and returns a pointer into it, so the path is copied
  // into a new string before tmpl goes away. On failure the shared temporary folder is used.
  char* d = mkdtemp(tmpl.data());
  return d ? std::string(d) : testing::TempDir();
}

// The index must be in range, since a missing entry would pass a null on to ASN1_STRING_type.
int entryType(const TVyX509Name& n, int i) {
  return ASN1_STRING_type(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(n.get(false), i)));
}

// OpenSSL's own UTF-8 rendering of a name, as the oracle of the stored text.
std::string opensslText(const X509_NAME* n) {
  BIO* b = BIO_new(BIO_s_mem());
  // RFC 2253 output escapes bytes above 127 by default. Clearing that flag and converting to UTF-8
  // leaves Cyrillic readable, so two names can be compared as text even if their string types
  // differ.
  X509_NAME_print_ex(b, n, 0, (XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) | ASN1_STRFLGS_UTF8_CONVERT);
  char* data = nullptr;
  long len = BIO_get_mem_data(b, &data);
  // The data still belongs to the BIO, so it is copied before the BIO is freed.
  std::string s(data, static_cast<size_t>(len));
  BIO_free(b);
  return s;
}

TEST(X509Name, StringTypesChosenForValues) {
  struct Case {
    int nid;
    const char* value;
    int type;
  };
  // The type depends on the attribute and on the characters. "@" is not in the PrintableString
  // set, so "ivan@x" becomes UTF8String in a common name, whereas an e-mail address is IA5String
  // even for plain letters, and a description is UTF8String even for "plain".
  const Case cases[] = {
      {NID_commonName, "Ivanov", V_ASN1_PRINTABLESTRING},
      {NID_commonName, "ivan@x", V_ASN1_UTF8STRING},
      {NID_commonName, "Іванов Київ", V_ASN1_UTF8STRING},
      {NID_pkcs9_emailAddress, "ivan", V_ASN1_IA5STRING},
      {NID_description, "plain", V_ASN1_UTF8STRING},
  };
  for (const auto& c : cases) {
    TVyX509Name n;
    ASSERT_TRUE(n.addEntryByNid(c.nid, c.value)) << c.value;
    EXPECT_EQ(entryType(n, 0), c.type) << c.value;
    EXPECT_EQ(n.getEntry(0), c.value);
  }
  TVyX509Name n;
  // An empty value and the undefined NID 0 are both refused. Reading at index entryCount(), one
  // past the last entry, gives an empty string.
  EXPECT_FALSE(n.addEntryByNid(NID_commonName, ""));
  EXPECT_FALSE(n.addEntryByNid(0, "x"));
  EXPECT_EQ(n.getEntry(n.entryCount()), "");
}

// Cyrillic values made by OpenSSL as UTF8String and BMPString, and a plain
// PrintableString, read back through DER with the same text OpenSSL prints.
TEST(X509Name, CyrillicFormsRoundTripThroughOpenSSL) {
  X509_NAME* src = X509_NAME_new();
  const std::string cyr = "Тарас Шевченко";
  X509_NAME_add_entry_by_NID(src, NID_commonName, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cyr.data()),
                             -1, -1, 0);
  // OpenSSL picks the string type from a table shared by the whole process. This entry allows only
  // BMPString for the organization, with 1 to 64 characters, and the cleanup below removes it once
  // the entry is made.
  ASN1_STRING_TABLE_add(NID_organizationName, 1, 64, B_ASN1_BMPSTRING, 0);
  X509_NAME_ENTRY* bmp = X509_NAME_ENTRY_create_by_NID(nullptr, NID_organizationName, MBSTRING_UTF8,
                                                       reinterpret_cast<const unsigned char*>("Фірма"), -1);
  ASSERT_NE(bmp, nullptr);
  ASN1_STRING_TABLE_cleanup();
  // The name stores a copy of the entry, so bmp still has to be freed here.
  X509_NAME_add_entry(src, bmp, -1, 0);
  X509_NAME_ENTRY_free(bmp);
  X509_NAME_add_entry_by_NID(src, NID_countryName, MBSTRING_ASC, reinterpret_cast<const unsigned char*>("UA"), -1,
                             -1, 0);

  TVyX509Name via;
  unsigned char* der = nullptr;
  int len = i2d_X509_NAME(src, &der);
  ASSERT_GT(len, 0);
  const unsigned char* end = via._do_d2i(der, len);
  // A full read ends exactly at the end of the buffer.
  EXPECT_EQ(end, der + len);
  OPENSSL_free(der);
  ASSERT_EQ(via.entryCount(), 3);
  EXPECT_EQ(entryType(via, 1), V_ASN1_BMPSTRING);
  EXPECT_EQ(entryType(via, 2), V_ASN1_PRINTABLESTRING);
  EXPECT_EQ(via.getEntry(0), cyr);
  EXPECT_EQ(via.getEntry(1), "Фірма");
  EXPECT_EQ(via.getEntry(2), "UA");

  // Rebuilt from our texts, OpenSSL prints the same characters.
  TVyX509Name rebuilt;
  for (int i = 0; i < via.entryCount(); ++i) ASSERT_TRUE(rebuilt.addEntryByNid(via.nid(i), via.getEntry(i)));
  // The texts are compared and not the DER, because the organization came in as BMPString and need
  // not get that type again when added from text.
  EXPECT_EQ(opensslText(rebuilt.get(false)), opensslText(src));
  EXPECT_TRUE(rebuilt == via);
  X509_NAME_free(src);
}

TEST(X509Name, EquivalenceAndStrictInequality) {
  TVyX509Name a, b;
  a.addEntryByName("C", "UA");
  a.addEntryByName("CN", "Ivanov");
  b.addEntryByName("CN", "IVANOV");
  b.addEntryByName("C", "UA");
  // The two operators are not opposites, and both hold here. Equality ignores letter case and the
  // order of the entries, while != reports any difference in form. Code that needs "not
  // equivalent" has to negate ==.
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a != b);
  TVyX509Name c;
  c.addEntryByName("CN", "Петренко");
  TVyX509Name d;
  d.addEntryByName("CN", "ПЕТРЕНКО");
  EXPECT_TRUE(c == d);
  // An extra entry on one side is enough to end the equivalence.
  d.addEntryByName("O", "x");
  EXPECT_FALSE(c == d);
}

// Names with repeated attribute types: each entry pairs with one entry of the
// other name, whatever the order, and the count of each value matters.
TEST(X509Name, EquivalenceWithRepeatedTypes) {
  struct Case {
    const char* a;
    const char* b;
    bool equivalent;
  } cases[] = {
      {"/OU=A/OU=B", "/OU=A/OU=B", true},
      {"/OU=A/OU=B", "/OU=b/OU=a", true},
      {"/CN=x/OU=A/OU=B/C=UA", "/OU=B/C=UA/OU=a/CN=X", true},
      {"/OU=A/OU=B", "/OU=A/OU=A", false},
      {"/OU=A/OU=A/OU=B", "/OU=A/OU=B/OU=B", false},
      {"/OU=A/O=B", "/OU=A/OU=B", false},
  };
  for (const Case& c : cases) {
    TVyX509Name a, b;
    a.fromOneLine(c.a);
    b.fromOneLine(c.b);
    // Equal counts are required first, so that no pair is decided by its number of entries alone.
    ASSERT_EQ(a.entryCount(), b.entryCount()) << c.a;
    EXPECT_TRUE(a.isEquivalent(a)) << c.a;
    EXPECT_EQ(a.isEquivalent(b), c.equivalent) << c.a << " / " << c.b;
    // Both directions are checked because a one-sided search can pass one way: each entry of A, A
    // is found in A, B, but B is not found in A, A.
    EXPECT_EQ(b.isEquivalent(a), c.equivalent) << c.b << " / " << c.a;
  }
}

TEST(X509Name, TextForms) {
  TVyX509Name n;
  n.addEntryByName("C", "UA");
  n.addEntryByName("O", "Firm");
  n.addEntryByName("CN", "Ivanov");
  EXPECT_EQ(n.asDn(), "C=UA,O=Firm,CN=Ivanov");
  EXPECT_EQ(n.oneLine(), "/C=UA/O=Firm/CN=Ivanov");
  TVyX509Name m;
  // OpenSSL knows no attribute "XX", so that part is skipped and the parts after it are still
  // read.
  m.fromOneLine("/C=UA/XX=1/CN=Ivanov");
  EXPECT_EQ(m.entryCount(), 2);
  EXPECT_EQ(m.asDn(), "C=UA,CN=Ivanov");
  EXPECT_EQ(TVyX509Name().asDn(), "");
  EXPECT_EQ(n.getCName(), "Ivanov");
  EXPECT_EQ(n.entryBySn("organizationName"), "Firm");
  // An unknown attribute name gives 0, while a known attribute that the name does not hold gives
  // -1.
  EXPECT_EQ(n.delEntryBySN("nosuch"), 0);
  EXPECT_EQ(n.delEntryByNid(NID_localityName), -1);
  EXPECT_EQ(n.delEntryByNid(NID_organizationName), 1);
  EXPECT_EQ(n.asDn(), "C=UA,CN=Ivanov");

  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  n.write_fp(f);
  fputs("garbage line\n", f);
  rewind(f);
  TVyX509Name r;
  // The file holds two entries and then a line that is none. Each call reads one line, and the
  // third must leave the name as it is.
  for (int i = 0; i < 3; ++i) r.read_fp(f);
  fclose(f);
  EXPECT_EQ(r.asDn(), "C=UA,CN=Ivanov");
}

TEST(X509Name, CleanupKeepsOrder) {
  TVyX509Name n;
  n.addEntryByName("C", "UA");
  // The empty organization is added through OpenSSL directly, because the class refuses empty
  // values. get(false) lends the structure, so the change lands in n itself.
  X509_NAME_add_entry_by_NID(n.get(false), NID_organizationName, V_ASN1_UTF8STRING,
                             reinterpret_cast<const unsigned char*>(""), 0, -1, 0);
  n.addEntryByName("CN", "Ivan");
  EXPECT_EQ(n.entryCount(), 3);
  // One of three entries is removed, and the result 2 is the number left.
  EXPECT_EQ(n.cleanupEmptyFields(), 2);
  EXPECT_EQ(n.asDn(), "C=UA,CN=Ivan");
}

TEST(X509Name, HtmlRowsAreEscaped) {
  TVyX509Name five;
  const char* sns[] = {"C", "ST", "L", "O", "OU", "CN", "title"};
  for (int i = 0; i < 5; ++i) five.addEntryByName(sns[i], "v");
  std::string html;
  five.getHtml(html, nullptr);
  size_t rows = 0;
  // Stepping p by one after each hit makes the next search start behind the tag just found.
  for (size_t p = 0; (p = html.find("<tr>", p)) != std::string::npos; ++p) ++rows;
  EXPECT_EQ(rows, 5u);

  TVyX509Name seven;
  for (const char* sn : sns) seven.addEntryByName(sn, "v");
  html.clear();
  seven.getHtml(html, nullptr);
  rows = 0;
  for (size_t p = 0; (p = html.find("<tr>", p)) != std::string::npos; ++p) ++rows;
  // Five entries took one row each, but seven are laid out two to a row: three full rows and a
  // fourth whose second half is filled with empty cells.
  EXPECT_EQ(rows, 4u);
  EXPECT_NE(html.find("<td></td><td></td></tr></table>"), std::string::npos);

  TVyX509Name evil;
  evil.addEntryByName("CN", "<script>&\"");
  html.clear();
  evil.getHtml(html, nullptr);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;&amp;&quot;"), std::string::npos);
}

// The DER of a name made here, read by OpenSSL's asn1parse: the Cyrillic
// value is a UTF8STRING and the country a PRINTABLESTRING.
TEST(X509Name, AsnParseSeesTheStringTypes) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  TVyX509Name n;
  n.addEntryByName("C", "UA");
  n.addEntryByName("CN", "Київ");
  std::vector<unsigned char> der = n.toDer();
  std::string path = freshDir() + "/name.der";
  // The temporary stream closes at the end of the statement, so the file is complete when
  // asn1parse opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(der.data()),
                                              static_cast<std::streamsize>(der.size()));
  std::string out = path + ".txt";
  ASSERT_EQ(std::system(("openssl asn1parse -inform DER -in '" + path + "' > '" + out + "'").c_str()), 0);
  const std::string text = vytest::FileText(out);
  EXPECT_NE(text.find("PRINTABLESTRING   :UA"), std::string::npos) << text;
  EXPECT_NE(text.find("UTF8STRING"), std::string::npos) << text;
}

}  // namespace

namespace {

// Through the DER interface of the value classes: i2d then d2i rebuilds it.
TEST(X509Name, DerThroughTheValueInterface) {
  TVyX509Name n;
  n.addEntryByName("C", "UA");
  n.addEntryByName("CN", "Ганна");
  unsigned size = 0;
  // Without a buffer, i2d() allocates one and stores its length in size. The caller frees it with
  // OPENSSL_free.
  void* der = n.i2d(size, nullptr);
  ASSERT_NE(der, nullptr);
  EXPECT_EQ(static_cast<int>(size), n.derSize());
  TVyX509Name back;
  EXPECT_EQ(back.d2i(static_cast<unsigned char*>(der), static_cast<int>(size)),
            static_cast<unsigned char*>(der) + size);
  OPENSSL_free(der);
  EXPECT_EQ(back.asDn(), "C=UA,CN=Ганна");
  // The rebuilt name has the same entries in the same order and form, so even the strict
  // comparison finds no difference.
  EXPECT_FALSE(back != n);
  EXPECT_EQ(back.getClass(), 0);
  const unsigned char junk[] = {0x05, 0x00};
  EXPECT_EQ(back._do_d2i(junk, sizeof junk), junk);  // not a name: position unchanged
  EXPECT_EQ(back.asDn(), "C=UA,CN=Ганна");
}

// An empty name with a long-form length is written back in another form
// than it came in: such a name is refused and the name keeps its value.
TEST(X509Name, LaxHeadersAreRefused) {
  const std::vector<unsigned char> lax[] = {
      {0x30, 0x81, 0x00},
      {0x30, 0x82, 0x00, 0x00},
      {0x30, 0x83, 0x00, 0x00, 0x00},
  };
  for (const auto& der : lax) {
    TVyX509Name n;
    // The name starts with a value of its own, so the check after the read can see that a refusal
    // did not clear it.
    n.addEntryByName("C", "UA");
    EXPECT_EQ(n._do_d2i(der.data(), static_cast<int>(der.size())), der.data()) << der.size();
    EXPECT_EQ(n.asDn(), "C=UA");
  }
  // The same empty name with its shortest length is accepted and replaces C=UA with nothing. The
  // forms above are thus refused for their encoding, not for being empty.
  const unsigned char empty[] = {0x30, 0x00};
  TVyX509Name e;
  e.addEntryByName("C", "UA");
  EXPECT_EQ(e._do_d2i(empty, sizeof empty), empty + sizeof empty);
  EXPECT_EQ(e.entryCount(), 0);
}

// A name with entries is kept by OpenSSL with the bytes it was read from:
// lax forms of its lengths (long-form where the short form fits, an
// indefinite length) must be refused all the same, at every level.
TEST(X509Name, LaxLengthsOfANameWithEntriesAreRefused) {
  // Joins a tag, a ready-made length and the content. The length is passed in as bytes so that a
  // caller can choose a wasteful form of it.
  auto tlv = [](unsigned char tag, const std::vector<unsigned char>& head, const std::vector<unsigned char>& body) {
    std::vector<unsigned char> out{tag};
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  // One byte can state a length only below 128; the contents built here are far shorter.
  auto shortLen = [](const std::vector<unsigned char>& body) {
    return std::vector<unsigned char>{static_cast<unsigned char>(body.size())};
  };
  // The same length with a needless prefix: two bytes of content give 81 02 instead of 02.
  auto longLen = [](const std::vector<unsigned char>& body) {
    return std::vector<unsigned char>{0x81, static_cast<unsigned char>(body.size())};
  };
  const std::vector<unsigned char> oidC{0x06, 0x03, 0x55, 0x04, 0x06};
  const std::vector<unsigned char> ua{'U', 'A'};
  // Builds the name C=UA from the inside out, so each length already counts any longer form chosen
  // further in. With short lengths the value takes 4 bytes, the attribute content 9, its sequence
  // 11, the set 13 and the whole name 15. An outer of 0 means a short length, 1 a long one and 2
  // an indefinite one.
  auto name = [&](bool longString, bool longRdn, int outer) {
    std::vector<unsigned char> atv = oidC;
    const auto value = tlv(0x13, longString ? longLen(ua) : shortLen(ua), ua);
    atv.insert(atv.end(), value.begin(), value.end());
    const auto seq = tlv(0x30, shortLen(atv), atv);
    const auto rdn = tlv(0x31, longRdn ? longLen(seq) : shortLen(seq), seq);
    if (outer == 2) {
      // The byte 80 states no length, so two zero bytes have to mark the end of the content.
      auto indefinite = tlv(0x30, {0x80}, rdn);
      indefinite.insert(indefinite.end(), {0x00, 0x00});
      return indefinite;
    }
    return tlv(0x30, outer == 1 ? longLen(rdn) : shortLen(rdn), rdn);
  };
  const std::vector<unsigned char> canonical = name(false, false, 0);
  TVyX509Name good;
  // The strict form must be read in full and written back unchanged. This shows that the builder
  // is right, so the refusals below come from the one length altered in each case.
  EXPECT_EQ(good._do_d2i(canonical.data(), static_cast<int>(canonical.size())), canonical.data() + canonical.size());
  EXPECT_EQ(good.asDn(), "C=UA");
  EXPECT_EQ(good.toDer(), canonical);
  const struct {
    const char* what;
    std::vector<unsigned char> der;
  } lax[] = {
      {"long-form outer length", name(false, false, 1)},
      {"indefinite outer length", name(false, false, 2)},
      {"long-form set length", name(false, true, 0)},
      {"long-form value length", name(true, false, 0)},
  };
  for (const auto& c : lax) {
    TVyX509Name n;
    n.addEntryByName("CN", "kept");
    EXPECT_EQ(n._do_d2i(c.der.data(), static_cast<int>(c.der.size())), c.der.data()) << c.what;
    EXPECT_EQ(n.asDn(), "CN=kept") << c.what;
  }
}

}  // namespace
