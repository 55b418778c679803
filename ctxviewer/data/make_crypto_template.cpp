// Writes the system's crypto-parameter template from its text list (see
// nctx/vyx509Template2.txt): make_crypto_template <list> <template file>.
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/oid/national_objects.h"
#include "core/p12template/p12_template.h"

namespace {

// An empty field in the middle is kept, but one after a final bar is not: "a||b" gives three
// fields, "a|b|" gives two. A line whose last field is empty therefore fails the count in addLine.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
  return fields;
}

// The DER of the DSTU 4145 parameters: SEQUENCE { named curve } (the
// engine's default S-box table applies).
X509_ALGOR* dstuAlgorithm(const std::string& curve) {
  // The 0 lets the curve be given as a known name or as a dotted number.
  ASN1_OBJECT* curveObject = OBJ_txt2obj(curve.c_str(), 0);
  if (curveObject == nullptr) return nullptr;
  unsigned char* inner = nullptr;
  const int innerLength = i2d_ASN1_OBJECT(curveObject, &inner);
  ASN1_OBJECT_free(curveObject);
  // The length goes into a single byte, the short DER form, which ends at 127. An encoded curve of
  // 13 bytes gives 30 0D and 15 bytes in all.
  if (innerLength <= 0 || innerLength > 127) return nullptr;
  std::vector<unsigned char> der{0x30, static_cast<unsigned char>(innerLength)};
  der.insert(der.end(), inner, inner + innerLength);
  OPENSSL_free(inner);
  ASN1_STRING* sequence = ASN1_STRING_new();
  ASN1_STRING_set(sequence, der.data(), static_cast<int>(der.size()));
  X509_ALGOR* alg = X509_ALGOR_new();
  // The algorithm takes over the sequence, so it is not freed here.
  X509_ALGOR_set0(alg, OBJ_nid2obj(vyNid(VyObj::Dstu4145le)), V_ASN1_SEQUENCE, sequence);
  return alg;
}

X509_ALGOR* ecAlgorithm(const std::string& curve) {
  // Only short names are found here; a dotted number is refused, unlike in dstuAlgorithm.
  const int nid = OBJ_sn2nid(curve.c_str());
  if (nid == NID_undef) return nullptr;
  X509_ALGOR* alg = X509_ALGOR_new();
  X509_ALGOR_set0(alg, OBJ_nid2obj(NID_X9_62_id_ecPublicKey), V_ASN1_OBJECT, OBJ_nid2obj(nid));
  return alg;
}

X509_ALGOR* rsaAlgorithm(const std::string& bits) {
  ASN1_INTEGER* size = ASN1_INTEGER_new();
  ASN1_INTEGER_set(size, std::stol(bits));
  X509_ALGOR* alg = X509_ALGOR_new();
  X509_ALGOR_set0(alg, OBJ_nid2obj(NID_rsaEncryption), V_ASN1_INTEGER, size);
  return alg;
}

// Takes "set|number|kind|curve or bits|text" or "profile|number|a|b|text"; a profile's text is
// passed ahead of its two middle fields.
bool addLine(TVyXP12Template& t, const std::vector<std::string>& f) {
  if (f.size() != 5) return false;
  if (f[0] == "profile") return t.addProfile(std::stoi(f[1]), f[4].c_str(), f[2].c_str(), f[3].c_str()) != nullptr;
  if (f[0] != "set") return false;
  X509_ALGOR* alg = f[2] == "dstu4145" ? dstuAlgorithm(f[3])
                    : f[2] == "ec"     ? ecAlgorithm(f[3])
                    : f[2] == "rsa"    ? rsaAlgorithm(f[3])
                                       : nullptr;
  if (alg == nullptr) return false;
  const unsigned rc = t.addParameters(alg, std::stoi(f[1]), f[4].c_str());
  // The algorithm is still owned here and is freed whether or not it was added.
  X509_ALGOR_free(alg);
  return rc == 0;
}

}  // namespace

// The template is written only after every line was accepted, so a bad line leaves the target file
// untouched. Returns 2 for wrong usage and 1 for any failure reported below.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <list> <template file>\n", argv[0]);
    return 2;
  }
  vyBindNationalObjects();
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  TVyXP12Template t;
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    // The '#' counts only in the first column; a line of blanks is no empty line and is refused by
    // addLine.
    if (line.empty() || line[0] == '#') continue;
    if (!addLine(t, fieldsOf(line))) {
      std::fprintf(stderr, "%s:%d: not a parameter set or profile: %s\n", argv[1], lineNumber, line.c_str());
      return 1;
    }
  }
  if (saveP12Template(argv[2], &t) != 0) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
