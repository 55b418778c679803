#include "core/common/hashed_text.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <string>

#include "rtl/textutil.h"

namespace {

void wipe(std::string& s) { OPENSSL_cleanse(s.data(), s.size()); }

}  // namespace

TCSecret hashedTextBytes(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return TCSecret(text.data(), text.size());
  // The conversion marks characters the code page lacks with '?': only a text
  // that comes back whole from Windows-1251 is held by it. The intermediate
  // copies are wiped like the result.
  std::string cp = toCP1251(text.data(), static_cast<int>(text.size()));
  std::string back = fromCP1251(cp.data(), static_cast<int>(cp.size()));
  const TCSecret out = back == text ? TCSecret(cp.data(), cp.size()) : TCSecret(text.data(), text.size());
  wipe(back);
  wipe(cp);
  return out;
}
