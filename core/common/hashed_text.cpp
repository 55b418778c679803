#include "core/common/hashed_text.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "rtl/textutil.h"

namespace {

void wipe(std::string& s) { OPENSSL_cleanse(s.data(), s.size()); }

}  // namespace

std::string hashedTextBytes(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return std::string(text);
  // The conversion marks characters the code page lacks with '?': only a text
  // that comes back whole from Windows-1251 is held by it. The texts may be
  // passwords, so the intermediate copies are wiped.
  std::string cp = toCP1251(text.data(), static_cast<int>(text.size()));
  std::string back = fromCP1251(cp.data(), static_cast<int>(cp.size()));
  const bool whole = back == text;
  wipe(back);
  if (whole) return cp;
  wipe(cp);
  return std::string(text);
}
