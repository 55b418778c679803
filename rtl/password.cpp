/*
 * Keeps the process-wide password policy behind one mutex and rates passwords against it. Setters
 * build the new secret before locking and move it in; getters return copies made under the lock.
 * The default password is fetched from the settings at the first request and then cached.
 * testPassword works on such copies, so no lock is held while it rates.
 */
#include "rtl/password.h"

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "rtl/settings.h"
#include "rtl/utf8_internal.h"

#ifndef VY_DEFAULT_START_PASSWORD
#error "VY_DEFAULT_START_PASSWORD must be given by the build (rtl/CMakeLists.txt)"
#endif

namespace {

struct PassState {
  std::mutex m;
  int minLen = 0, maxLen = 0;
  // Tells a default not yet fetched from one that is simply empty.
  bool defaultSet = false;
  TCSecret defaultPassword;
  TCSecret testPassword;
};

PassState& passwordState() {
  // Not deleted, so it stays usable while other static objects are destroyed at exit.
  static PassState* s = new PassState;
  return *s;
}

}  // namespace

void rtlWipe(void* buf, size_t len) {
  if (buf && len) OPENSSL_cleanse(buf, len);
}

TCSecret rtlDefaultStartPassword() {
  TCSettings& st = rtlSettings();
  if (!st.exists("Security", "DefaultPassword")) {
    // The setting is made with the build's default, so that it can be seen
    // and changed where the other settings are (a failure to write is harmless).
    st.writeString("Security", "DefaultPassword", VY_DEFAULT_START_PASSWORD);
    return TCSecret(VY_DEFAULT_START_PASSWORD);
  }
  TCString text = st.readString("Security", "DefaultPassword", VY_DEFAULT_START_PASSWORD);
  TCSecret value(text.c_str());
  // Has to follow the construction of value, since it overwrites the text in place.
  OPENSSL_cleanse(text.data(), static_cast<size_t>(text.length()));
  return value;
}

void setPassMinMax(int minLen, int maxLen, const char* defaultPassword) {
  // Without a default the setting's value is read when first needed
  // (getPassMinMax), so that a policy installed at start touches no settings.
  TCSecret value = defaultPassword ? TCSecret(defaultPassword) : TCSecret();
  PassState& s = passwordState();
  std::lock_guard<std::mutex> g(s.m);
  s.minLen = minLen < 0 ? 0 : minLen;
  s.maxLen = maxLen < 0 ? 0 : maxLen;
  s.defaultPassword = std::move(value);
  // A null default clears the flag, so the next getPassMinMax reads the setting again even if a
  // value was cached.
  s.defaultSet = defaultPassword != nullptr;
}

TCSecret getPassMinMax(int* minLen, int* maxLen) {
  PassState& s = passwordState();
  bool needDefault;
  {
    std::lock_guard<std::mutex> g(s.m);
    needDefault = !s.defaultSet;
  }
  if (needDefault) {
    // Read without the lock, since this goes through the settings store and may write a file.
    TCSecret d = rtlDefaultStartPassword();
    std::lock_guard<std::mutex> g(s.m);
    // Tested again because setPassMinMax may have installed a default in the meantime; that one
    // must win over d.
    if (!s.defaultSet) {
      s.defaultPassword = std::move(d);
      s.defaultSet = true;
    }
  }
  std::lock_guard<std::mutex> g(s.m);
  if (minLen) *minLen = s.minLen;
  if (maxLen) *maxLen = s.maxLen;
  return s.defaultPassword;
}

void setTestPassword(const char* password) {
  TCSecret value(password);
  PassState& s = passwordState();
  std::lock_guard<std::mutex> g(s.m);
  s.testPassword = std::move(value);
}

TCSecret getTestPassword() {
  PassState& s = passwordState();
  std::lock_guard<std::mutex> g(s.m);
  return s.testPassword;
}

static int charCount(const char* p) {
  int n = 0;
  size_t len = strlen(p), i = 0;
  while (i < len) {
    // Advances i past one whole character, so a letter of two bytes counts once.
    rtl_internal::utf8Next(p, len, i);
    ++n;
  }
  return n;
}

int testPassword(const char* password, int level) {
  if (!password) return 0;
  // Level 0 and below accept even an empty password; only null is refused.
  if (level <= 0) return 1;
  int minLen, maxLen;
  const TCSecret def = getPassMinMax(&minLen, &maxLen);
  int n = charCount(password);
  if (n == 0) return 0;
  if (minLen && n < minLen) return 0;
  if (maxLen && n > maxLen) return 0;
  if (level < 2) return 1;
  size_t len = strlen(password);
  bool allSame = true;
  for (size_t i = 1; i < len; ++i) allSame &= password[i] == password[0];
  // With one byte the loop never runs and allSame stays true, so the length test keeps that case
  // from being refused.
  if (allSame && len > 1) return 0;
  if (level < 3) return 1;
  // The password is not empty at this point, so an empty default cannot match.
  if (def.equals(password)) return 0;
  const TCSecret test = getTestPassword();
  if (!test.empty() && test.equals(password)) return 0;
  if (level < 4) return 1;
  int classes = 0;
  bool lower = false, upper = false, digit = false, other = false;
  size_t i = 0;
  while (i < len) {
    // A character that changes when folded to upper case is lower, and the reverse; letters
    // without case count as other.
    uint32_t cp = rtl_internal::utf8Next(password, len, i);
    if (cp >= '0' && cp <= '9') digit = true;
    else if (rtl_internal::foldUpper(cp) != cp) lower = true;
    else if (rtl_internal::foldLower(cp) != cp) upper = true;
    else other = true;
  }
  // Adds the flags as 0 or 1: "Abc1" gives 1 + 1 + 1 + 0 = 3.
  classes = lower + upper + digit + other;
  if (classes < 2) return 0;
  if (level < 5) return 1;
  bool up = true, down = true;
  for (size_t k = 1; k < len; ++k) {
    up &= password[k] == password[k - 1] + 1;
    down &= password[k] == password[k - 1] - 1;
  }
  // "12345678" has one class and is already refused above; this catches runs that cross classes,
  // such as "/012" (codes 0x2F to 0x32). Two bytes are too short to count as a run.
  if (len > 2 && (up || down)) return 0;
  if (level < 6) return 1;
  return (classes >= 3 || (classes >= 2 && n >= 12)) ? 1 : 0;
}

bool checkPasswLen8(const char* password, char* buffer, int bufSize) {
  if (!password) password = "";
  if (buffer && bufSize > 0) {
    size_t n = strlen(password);
    if (n > static_cast<size_t>(bufSize - 1)) n = static_cast<size_t>(bufSize - 1);
    memcpy(buffer, password, n);
    buffer[n] = 0;
  }
  // Judges the whole password, not the possibly shortened copy in the buffer.
  return charCount(password) >= 8;
}
