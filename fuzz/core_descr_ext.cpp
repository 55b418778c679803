// Extension values as the program shows them: the decoders by value type
// (text, number, date and time, bytes) over the value bytes of an extension
// of a private object, the shared text view of an object no format names,
// and the reading of printed values into the entries of known extensions.
// The first byte picks the type and the known extension; every text shown
// is UTF-8.
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <string>

#include "core/descr/edit_entry.h"
#include "core/ext/ext_entry.h"
#include "core/xml/doc_text.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr const char* kPrivateObject = "1.3.6.1.4.1.32473.77.1";
constexpr int kTypes[] = {xvtStr, xvtInt, xvtDate, xvtDateTime, xvtTime, xvtBin};
// Known extensions with the entry form a profile gives them.
constexpr const char* kKnown[][2] = {
    {"keyUsage", "keyUsage?set"},
    {"basicConstraints", "basicConstraints"},
    {"extendedKeyUsage", "extendedKeyUsage?set"},
    {"subjectAltName", "subjectAltName"},
    {"certificatePolicies", "certificatePolicies"},
    {"subjectKeyIdentifier", "subjectKeyIdentifier?bin"},
};

X509_EXTENSION* extensionOf(const char* object, const uint8_t* data, size_t size) {
  ASN1_OBJECT* obj = OBJ_txt2obj(object, 0);
  ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
  X509_EXTENSION* ext = nullptr;
  if (obj != nullptr && value != nullptr && ASN1_OCTET_STRING_set(value, data, static_cast<int>(size)) == 1)
    ext = X509_EXTENSION_create_by_OBJ(nullptr, obj, 0, value);
  ASN1_OCTET_STRING_free(value);
  ASN1_OBJECT_free(obj);
  return ext;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int type = kTypes[data[0] % std::size(kTypes)];
  const auto& known = kKnown[(data[0] / std::size(kTypes)) % std::size(kKnown)];
  const uint8_t* value = data + 1;
  const size_t length = size - 1;

  X509_EXTENSION* own = extensionOf(kPrivateObject, value, length);
  if (own == nullptr) return 0;
  TCX509ExtEntry entry((std::string(kPrivateObject) + "?" + xvtByType(type)).c_str());
  std::string text;
  if (entry.getExtensionTextView(own, text)) VY_FUZZ_CHECK(vydoc::isValidUtf8(text));
  std::string shared;
  if (getExtensionTextView(own, shared)) VY_FUZZ_CHECK(vydoc::isValidUtf8(shared));
  X509_EXTENSION_free(own);

  X509_EXTENSION* ext = extensionOf(known[0], value, length);
  if (ext == nullptr) return 0;
  TCX509ExtEntry read(known[1]);
  if (read.getValueFromExt(ext)) (void)read.paramString();
  X509_EXTENSION_free(ext);
  return 0;
}
