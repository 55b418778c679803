/*
 * Checks how a textual description of an X.509 extension becomes an entry, how values put into
 * that entry become a DER extension, and how an extension is read back into values or text. Most
 * cases parse a description, set values, call createV3Ext and then compare either the
 * configuration text or what the openssl command line prints for the result. Refused input is
 * expected to give a null extension. The helpers write each certificate or value to a temporary
 * file for the command to read. The profile folder and the registered formats are shared state
 * outside the entries, so the order of calls matters there.
 */
#include "core/ext/ext_entry.h"

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/common/result_codes.h"
#include "core/xml/doc_log.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

namespace {

// A folder of its own for each use: test cases may run side by side.
std::string freshDir() {
  // mkdtemp replaces the six X characters in place, so the template has to be a writable string
  // and not a literal.
  std::string tmpl = testing::TempDir() + "/vy-XXXXXX";
  char* d = mkdtemp(tmpl.data());
  return d ? std::string(d) : testing::TempDir();
}

std::string runToText(const std::string& cmd) {
  std::string out = freshDir() + "/ext_cmd.txt";
  // Error output goes into the same file, so a failed comparison can show it. A non-zero exit
  // gives a fixed marker that holds none of the expected fragments.
  if (std::system((cmd + " > '" + out + "' 2>&1").c_str()) != 0) return "<failed>";
  return vytest::FileText(out);
}

// A self-signed certificate carrying the given extensions, printed by
// `openssl x509 -text` as the oracle of what they mean.
std::string certificateText(const std::vector<X509_EXTENSION*>& exts) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  // The version field counts from zero: 2 means version 3, the one that may carry extensions.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("t"), -1, -1, 0);
  X509_set_issuer_name(x, X509_get_subject_name(x));
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, key);
  // X509_add_ext stores a copy, so the caller still owns and frees its extensions. Position -1
  // appends, which keeps the order of the vector.
  for (X509_EXTENSION* e : exts) X509_add_ext(x, e, -1);
  // Signing comes after all fields are set, because the signature covers them.
  X509_sign(x, key, EVP_sha256());
  std::string path = freshDir() + "/ext_cert.pem";
  FILE* f = fopen(path.c_str(), "wb");
  PEM_write_X509(f, x);
  // Closing flushes the buffered PEM before the command opens the file.
  fclose(f);
  X509_free(x);
  EVP_PKEY_free(key);
  return runToText("openssl x509 -noout -text -in '" + path + "'");
}

std::string asn1parse(X509_EXTENSION* ext) {
  // Only the content of the value's OCTET STRING is written, so asn1parse starts at the
  // extension's inner DER and not at the wrapper.
  const ASN1_OCTET_STRING* d = X509_EXTENSION_get_data(ext);
  std::string path = freshDir() + "/ext_value.der";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(ASN1_STRING_get0_data(d)), ASN1_STRING_length(d));
  return runToText("openssl asn1parse -inform DER -in '" + path + "'");
}

TEST(ExtEntry, DescriptionsAndParamStrings) {
  TCX509ExtEntry ku;
  ASSERT_TRUE(ku.parse("keyUsage?set:digitalSignature, keyEncipherment"));
  EXPECT_EQ(ku.paramCount(), 2);
  // For a set the space after the comma is dropped, while basicConstraints below keeps a comma and
  // a space between its parameters.
  EXPECT_EQ(ku.paramString(), "digitalSignature,keyEncipherment");
  TCX509ExtEntry kuc;
  // The leading exclamation mark makes the entry critical, which shows up as the first word of the
  // parameter string.
  ASSERT_TRUE(kuc.parse("!keyUsage?set:digitalSignature, keyEncipherment"));
  EXPECT_EQ(kuc.paramString(), "critical,digitalSignature,keyEncipherment");

  TCX509ExtEntry bc;
  ASSERT_TRUE(bc.parse("!basicConstraints:CA?bool=TRUE, pathlen?int=0"));
  EXPECT_EQ(bc.paramString(), "critical,CA:TRUE, pathlen:0");
  // Parameters without a value are left out, so only the critical prefix with its comma remains.
  TCX509ExtEntry empty;
  ASSERT_TRUE(empty.parse("!basicConstraints:CA?bool, pathlen?int"));
  EXPECT_EQ(empty.paramString(), "critical,");

  TCX509ExtEntry priv;
  // The type follows the question mark and the caption follows the bar; the caption ends before
  // the colon.
  ASSERT_TRUE(priv.parse("!1.2.3.4?str|Private mark:"));
  EXPECT_TRUE(priv.isCritical());
  EXPECT_EQ(priv.getCaption(), "Private mark");
  EXPECT_EQ(priv.getValueType(), xvtStr);

  TCX509ExtEntry bad;
  EXPECT_FALSE(bad.parse("noColonHere"));
  TCXExtList list;
  EXPECT_EQ(list.addEntry("noColon"), nullptr);
  // A single backslash, doubled here by C++ escaping, separates the entries of a list.
  list.parse("keyUsage?set:digitalSignature\\basicConstraints:CA?bool=TRUE");
  EXPECT_EQ(list.count(), 2);
}

TEST(ExtEntry, SubjectAltNameSectionAndTypedExtension) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  TCX509ExtEntry san;
  ASSERT_TRUE(san.parse("subjectAltName:DNS, email, CN"));
  // A comma in the value makes several names, numbered DNS.1 and DNS.2, while the single email
  // keeps its plain key. CN is not a general name of its own: it goes into the dsc section, which
  // dirName refers to.
  san.byName("DNS")->Value() = "a.example,b.example";
  san.byName("email")->Value() = "ivan@example.com";
  san.byName("CN")->Value() = "Ivan";
  EXPECT_EQ(san.subjectAltNameSection(),
            "DNS.1=a.example\nDNS.2=b.example\nemail=ivan@example.com\ndirName=dsc\n[dsc]\nCN=Ivan\n");
  X509_EXTENSION* ext = san.createV3Ext();
  ASSERT_NE(ext, nullptr);
  const std::string text = certificateText({ext});
  EXPECT_NE(text.find("DNS:a.example, DNS:b.example, email:ivan@example.com, DirName:/CN=Ivan"), std::string::npos)
      << text;
  X509_EXTENSION_free(ext);

  // An initialisation text forms the general name; the value cannot add a
  // second one or refer to a configuration section.
  TCX509ExtEntry other;
  ASSERT_TRUE(other.parse("subjectAltName:upn"));
  // $val marks the place where the value is put, so abc yields the text UTF8:abc.
  other.at(0)->setInitString("otherName=1.3.6.1.4.1.311.20.2.3;UTF8:$val");
  other.at(0)->Value() = "abc";
  EXPECT_EQ(other.subjectAltNameSection(), "otherName=1.3.6.1.4.1.311.20.2.3;UTF8:abc\n");
  X509_EXTENSION* on = other.createV3Ext();
  ASSERT_NE(on, nullptr);
  EXPECT_NE(asn1parse(on).find(":abc"), std::string::npos);
  X509_EXTENSION_free(on);

  TCX509ExtEntry evil;
  ASSERT_TRUE(evil.parse("subjectAltName:DNS"));
  // The line break would start a second line in the section text, so no extension may come out.
  evil.at(0)->Value() = "ok.example\n@sect";
  EXPECT_EQ(evil.createV3Ext(), nullptr);
}

TEST(ExtEntry, ConfigurationTextCannotBeSteered) {
  struct Case {
    const char* description;
    const char* value;  // for the first parameter, or the whole value of a simple entry
    bool made;
  };
  // Each refused value tries to be more than a value: a second parameter, a section or variable
  // reference, a trailing escape, a critical flag or a new line. The comma in
  // clientAuth,emailProtection stays allowed, because that value is a list.
  const Case cases[] = {
      {"basicConstraints:CA?bool, pathlen?int", "TRUE", true},
      {"basicConstraints:CA?bool, pathlen?int", "TRUE, pathlen:99", false},
      {"basicConstraints:CA?bool, pathlen?int", "@section", false},
      {"basicConstraints:CA?bool, pathlen?int", "$ENV::HOME", false},
      {"basicConstraints:CA?bool, pathlen?int", "TRUE\\", false},
      {"extendedKeyUsage?str:", "clientAuth,emailProtection", true},
      {"extendedKeyUsage?str:", "critical,clientAuth", false},
      {"extendedKeyUsage?str:", "clientAuth\ncritical", false},
  };
  for (const auto& c : cases) {
    TCX509ExtEntry e;
    ASSERT_TRUE(e.parse(c.description)) << c.description;
    // A description with nothing after the colon has no parameters, and the value then belongs to
    // the entry itself.
    if (e.paramCount() > 0)
      e.at(0)->Value() = c.value;
    else
      e.Value() = c.value;
    X509_EXTENSION* ext = e.createV3Ext();
    EXPECT_EQ(ext != nullptr, c.made) << c.description << " / " << c.value;
    // None of the descriptions has the exclamation mark, so a critical extension here would mean
    // that the value had set the flag.
    if (ext) { EXPECT_EQ(X509_EXTENSION_get_critical(ext), 0) << c.value; }
    // Freeing null does nothing, so the refused cases need no branch.
    X509_EXTENSION_free(ext);
  }
}

TEST(ExtEntry, ExtensionsPrintedByOpenSSL) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  TCX509ExtEntry bc, ku;
  ASSERT_TRUE(bc.parse("!basicConstraints:CA?bool=TRUE, pathlen?int=0"));
  ASSERT_TRUE(ku.parse("!keyUsage?set:digitalSignature, keyEncipherment"));
  X509_EXTENSION* a = bc.createV3Ext();
  X509_EXTENSION* b = ku.createV3Ext();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::string text = certificateText({a, b});
  EXPECT_NE(text.find("X509v3 Basic Constraints: critical"), std::string::npos) << text;
  EXPECT_NE(text.find("CA:TRUE, pathlen:0"), std::string::npos) << text;
  EXPECT_NE(text.find("Digital Signature, Key Encipherment"), std::string::npos) << text;

  // Read back from the extensions, the entries get their values again.
  TCX509ExtEntry bc2;
  // This description has neither the critical mark nor types or values; what is checked below has
  // to come from the extension.
  ASSERT_TRUE(bc2.parse("basicConstraints:CA, pathlen"));
  EXPECT_TRUE(bc2.getValueFromExt(a));
  EXPECT_TRUE(bc2.isCritical());
  EXPECT_EQ(bc2.byName("CA")->getValue(), "TRUE");
  EXPECT_EQ(bc2.byName("pathlen")->getValue(), "0");
  X509_EXTENSION_free(a);
  X509_EXTENSION_free(b);
}

TEST(ExtEntry, PrintedValuesReadBack) {
  TCX509ExtEntry bc;
  ASSERT_TRUE(bc.parse("basicConstraints:CA, pathlen"));
  EXPECT_TRUE(bc.parseExtValue("CA:TRUE, pathlen:0"));
  EXPECT_EQ(bc.byName("CA")->getValue(), "TRUE");
  EXPECT_EQ(bc.byName("pathlen")->getValue(), "0");
  TCX509ExtEntry bc2;
  ASSERT_TRUE(bc2.parse("basicConstraints:CA, pathlen"));
  // The result is false although CA has been read, so false does not mean that the entry was left
  // untouched.
  EXPECT_FALSE(bc2.parseExtValue("CA:FALSE"));
  EXPECT_EQ(bc2.byName("CA")->getValue(), "FALSE");
}

TEST(ExtEntry, SimpleValuesAsDer) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  struct Case {
    const char* description;
    const char* value;
    const char* asn1parseFragment;  // null: no extension
  };
  // Integers are read as hexadecimal: 1A stays 1A, and abc-x fails at the dash. The four letters
  // of the Ukrainian word take two bytes each, eight in all. The date becomes a UTCTime with a
  // two-digit year, a form that ends with 2049, so the year 2100 is refused.
  const Case cases[] = {
      {"1.2.3.4.5?int:", "1A", "INTEGER           :1A"},
      {"1.2.3.4.5?int:", "-5", "INTEGER           :-05"},
      {"1.2.3.4.5?int:", "abc-x", nullptr},
      {"1.2.3.4.5?str:", "Київ", "OCTET STRING      [HEX DUMP]:D09AD0B8D197D0B2"},  // UTF-8 bytes
      {"1.2.3.4.5?bin:", "0102", "OCTET STRING      [HEX DUMP]:0102"},
      {"1.2.3.4.5?bin:", "01G2", nullptr},
      {"1.2.3.4.5?datetime:", "20240229120000", "UTCTIME           :240229120000Z"},
      {"1.2.3.4.5?datetime:", "21000101000000", nullptr},
  };
  for (const auto& c : cases) {
    TCX509ExtEntry e;
    ASSERT_TRUE(e.parse(c.description));
    e.Value() = c.value;
    X509_EXTENSION* ext = e.createV3Ext();
    EXPECT_EQ(ext != nullptr, c.asn1parseFragment != nullptr) << c.value;
    if (ext) { EXPECT_NE(asn1parse(ext).find(c.asn1parseFragment), std::string::npos) << c.value << asn1parse(ext); }
    X509_EXTENSION_free(ext);
  }
}

TEST(ExtEntry, BinFileOnlyBelowTheProfileFolder) {
  std::string top = freshDir();
  std::string dir = top + "/pfiles";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "/sub'").c_str()), 0);
  std::ofstream(dir + "/sub/blob.bin", std::ios::binary) << "\x01\x02";
  // This file exists, so the cases that climb out of the folder are refused for their path and not
  // for a missing file.
  std::ofstream(top + "/outside.bin", std::ios::binary) << "x";
  setProfileFilesFolder(dir);
  struct Case {
    const char* value;
    bool made;
  };
  const Case cases[] = {{"sub/blob.bin", true},         {"missing.bin", false},
                        {"../outside.bin", false},      {"sub/../../outside.bin", false},
                        {"/etc/passwd", false},         {"", false}};
  for (const auto& c : cases) {
    TCX509ExtEntry e;
    ASSERT_TRUE(e.parse("1.2.3.4.6?binFile:"));
    e.Value() = c.value;
    // Cleared for each case, so that the last log record checked below comes from this call.
    vydoc::clearLogHistory();
    X509_EXTENSION* ext = e.createV3Ext();
    EXPECT_EQ(ext != nullptr, c.made) << c.value;
    if (!c.made) {
      auto h = vydoc::logHistory();
      ASSERT_FALSE(h.empty()) << c.value;
      EXPECT_EQ(h.back().code, vyrc::kOperationFailed);
    }
    X509_EXTENSION_free(ext);
  }
  // The folder is a setting outside the entries, so it is reset here; the value that worked above
  // must now fail.
  setProfileFilesFolder("");
  TCX509ExtEntry e;
  ASSERT_TRUE(e.parse("1.2.3.4.6?binFile:"));
  e.Value() = "sub/blob.bin";
  EXPECT_EQ(e.createV3Ext(), nullptr);  // no folder configured: refused
}

TEST(ExtEntryList, MoveFromAndRegisteredViews) {
  TCXExtList mine, other;
  mine.parse("keyUsage?set:digitalSignature");
  other.parse("keyUsage?set:keyCertSign");
  // Both lists hold a keyUsage entry. With false the existing one keeps its own value,
  // digitalSignature, and the other list still ends up empty.
  mine.moveFrom(other, false);
  EXPECT_EQ(other.count(), 0);
  ASSERT_EQ(mine.count(), 1);
  EXPECT_EQ(mine.at(0)->paramString(), "digitalSignature");

  // The free function getExtensionTextView is given no entry, only the extension, so the format
  // has to be registered before the view is asked for.
  registerExtensionFormat("1.2.3.4.7?bin|Private bytes:");
  TCX509ExtEntry e;
  ASSERT_TRUE(e.parse("1.2.3.4.7?bin:"));
  e.Value() = "0102";
  X509_EXTENSION* ext = e.createV3Ext();
  ASSERT_NE(ext, nullptr);
  std::string view;
  EXPECT_TRUE(getExtensionTextView(ext, view));
  EXPECT_EQ(view, "01:02");
  X509_EXTENSION_free(ext);
}

// A long text value is shown cut: UTF-8 is cut on a character boundary and
// stays UTF-8 (cut inside a character it was shown as Windows-1251).
TEST(ExtEntry, LongTextViewIsCutOnACharacterBoundary) {
  // The limit is 8192 bytes. With 8191 letters the two-byte character would take bytes 8192 and
  // 8193, so it is dropped whole; with 8190 it ends exactly at the limit and stays. Plain text of
  // 9000 bytes is cut to 8192.
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {std::string(8191, 'a') + "\xD1\x97", std::string(8191, 'a')},  // the smallest: "ї" across the cut
      {std::string(8190, 'a') + "\xD1\x97", std::string(8190, 'a') + "\xD1\x97"},
      {std::string(9000, 'a'), std::string(8192, 'a')},
  };
  for (const auto& c : cases) {
    // The text is wrapped twice: this string gives the DER that the extension's own OCTET STRING
    // then carries.
    ASN1_OCTET_STRING* inner = ASN1_OCTET_STRING_new();
    ASSERT_EQ(ASN1_OCTET_STRING_set(inner, reinterpret_cast<const unsigned char*>(c.text.data()),
                                    static_cast<int>(c.text.size())),
              1);
    unsigned char* der = nullptr;
    // Given a null pointer, i2d allocates the buffer itself, which is why it is released with
    // OPENSSL_free.
    const int n = i2d_ASN1_OCTET_STRING(inner, &der);
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    ASSERT_EQ(ASN1_OCTET_STRING_set(value, der, n), 1);
    ASN1_OBJECT* obj = OBJ_txt2obj("1.2.3.4.8", 1);
    // The extension takes copies of the object and the value, so both are freed separately below.
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, obj, 0, value);
    ASSERT_NE(ext, nullptr);
    TCX509ExtEntry e("1.2.3.4.8?str");
    std::string view;
    EXPECT_TRUE(e.getExtensionTextView(ext, view));
    EXPECT_EQ(view, c.shown) << c.text.size();
    X509_EXTENSION_free(ext);
    ASN1_OBJECT_free(obj);
    ASN1_OCTET_STRING_free(value);
    OPENSSL_free(der);
    ASN1_OCTET_STRING_free(inner);
  }
}

}  // namespace
