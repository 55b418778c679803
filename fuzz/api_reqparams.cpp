// The request-parameter checker: a key profile's JSON parameter descriptor
// read into the checker, then a request parameter string checked against
// it. The input is the descriptor, a zero byte and the parameter string
// (no zero byte: the descriptor alone, checked with an empty string).
//
// Beyond not crashing: every query answers within its buffer; every field
// is found by its own name; a parameter string that gives every field a
// value passes; the same string without one obligatory field fails and
// names that field.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api/reqparams/params_checker.h"
#include "core/common/result_codes.h"
#include "fuzz/fuzz_check.h"

namespace {

// Fields whose names can stand in a parameter string: no separator, no
// '=', no blank or control character, no zero byte.
bool writableName(const TCString& name) {
  const std::string& text = name.str();
  if (text.empty() || text.size() != std::strlen(name.c_str())) return false;
  for (unsigned char c : text)
    if (c <= ' ' || c == '=' || c == ';' || c == 0x7F) return false;
  return true;
}

// A string of exactly size bytes on the heap, so that the sanitizer sees a
// write past its end.
struct OutBuffer {
  explicit OutBuffer(unsigned size) : bytes(size == 0 ? 1 : size, '\x5A'), size(size) {}
  char* data() { return size == 0 ? nullptr : bytes.data(); }
  // The text the call left: zero-terminated within the buffer.
  std::string text() const {
    VY_FUZZ_CHECK(size > 0 && std::memchr(bytes.data(), 0, size) != nullptr);
    return bytes.data();
  }
  std::vector<char> bytes;
  unsigned size;
};

void checkQueries(const TCJSAPIParsChecker& checker) {
  // The name list: its length first, then into exactly that room, then
  // into one byte less (cut, reported too small).
  unsigned needed = 0;
  VY_FUZZ_CHECK(checker.getParameterList(nullptr, &needed, 3, ',') == 0);
  OutBuffer exact(needed);
  unsigned len = needed;
  VY_FUZZ_CHECK(checker.getParameterList(exact.data(), &len, 3, ',') == 0);
  const std::string names = exact.text();
  VY_FUZZ_CHECK(len == needed - 1);
  OutBuffer shorter(needed - 1);
  len = needed - 1;
  const uint32_t rc = checker.getParameterList(shorter.data(), &len, 3, ',');
  if (needed > 1) {
    VY_FUZZ_CHECK(rc == vyrc::kBufferTooSmall);
    VY_FUZZ_CHECK(shorter.text() == names.substr(0, needed - 2));
  }

  for (int i = 0; i < checker.count(); ++i) {
    const TCJSParameter* item = checker.at(i);
    // The first field of that name (letter case ignored) answers.
    const TCJSParameter* found = checker.byName(*item);
    VY_FUZZ_CHECK(found != nullptr && found->equalsIC(item->c_str()));
    TVyXParameterInfo info;
    std::memset(&info, 0x5A, sizeof info);
    if (checker.getParameterInfo(&info, item->c_str()) == 0) {
      VY_FUZZ_CHECK(std::memchr(info.Caption, 0, sizeof info.Caption) != nullptr);
      VY_FUZZ_CHECK(std::memchr(info.DefaultValue, 0, sizeof info.DefaultValue) != nullptr);
      VY_FUZZ_CHECK(info.Optional == (found->optional ? 1u : 0u));
    }
    for (unsigned size : {1u, 3u, 64u}) {
      OutBuffer caption(size);
      if (checker.getParameterCaption(caption.data(), size, item->c_str()) == 0)
        VY_FUZZ_CHECK(caption.text() == found->caption.str().substr(0, size - 1).c_str());
      OutBuffer value(size);
      (void)checker.getParameterDefValue(value.data(), size, item->c_str());
      (void)value.text();
    }
  }
}

// Every field given the value "x", in list order.
void checkCompleteString(const TCJSAPIParsChecker& checker) {
  std::string all;
  for (int i = 0; i < checker.count(); ++i) {
    if (!writableName(*checker.at(i))) return;
    all += std::string(checker.at(i)->c_str()) + "=x;";
  }
  OutBuffer err(32);
  VY_FUZZ_CHECK(checker.checkParamString(all.c_str(), err.data(), err.size) == 0);

  // Without the first obligatory field (every spelling of its name), the
  // check fails on it.
  const TCJSParameter* dropped = nullptr;
  for (int i = 0; i < checker.count() && dropped == nullptr; ++i)
    if (!checker.at(i)->optional) dropped = checker.at(i);
  if (dropped == nullptr) return;
  std::string without;
  for (int i = 0; i < checker.count(); ++i)
    if (!checker.at(i)->equalsIC(dropped->c_str())) without += std::string(checker.at(i)->c_str()) + "=x\n";
  OutBuffer named(256);
  VY_FUZZ_CHECK(checker.checkParamString(without.c_str(), named.data(), named.size) == vyrc::kParameterMissing);
  VY_FUZZ_CHECK(named.text() == std::string(dropped->c_str()).substr(0, 255));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t descriptorSize = zero == nullptr ? size : static_cast<size_t>(zero - data);
  const TCString descriptor(std::string(text == nullptr ? "" : text, descriptorSize).c_str());
  const std::string params = zero == nullptr ? std::string() : std::string(text + descriptorSize + 1, size - descriptorSize - 1);

  TCJSAPIParsChecker checker;
  const uint32_t read = checker.setupParameterList(descriptor);
  VY_FUZZ_CHECK(read == 0 || read == vyrc::kParseError);
  if (read != 0 || checker.empty()) return 0;
  checkQueries(checker);
  checkCompleteString(checker);
  // The caller's string, with and without an error buffer.
  for (unsigned size : {0u, 1u, 16u}) {
    OutBuffer err(size);
    const uint32_t rc = checker.checkParamString(params.c_str(), err.data(), size);
    if (rc != 0 && size > 0) (void)err.text();
  }
  return 0;
}
