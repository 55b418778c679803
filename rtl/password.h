// Password policy. The default start password is a setting (settings store,
// [Security] DefaultPassword) whose default is given to the build (CMake
// VY_DEFAULT_START_PASSWORD); it is not a literal in code.
// Nothing here logs a password; every copy is a TCSecret, wiped when released.
// Getters hand out copies made under the lock, so a setter running at the
// same time can neither tear nor free what a caller reads.
#pragma once

#include "rtl/TCString.h"
#include "rtl/secret.h"

// Sets the policy: lengths (0 = no limit) and the default password (null: the
// setting's value, read when the policy is first asked for it).
RTL_API void setPassMinMax(int minLen, int maxLen, const char* defaultPassword = nullptr);
// The lengths (either pointer may be null) -> a copy of the default password.
RTL_API TCSecret getPassMinMax(int* minLen, int* maxLen);
// The setting's value of the default start password (the setting is made
// with the build's default when it is missing).
RTL_API TCSecret rtlDefaultStartPassword();
// Quality test; non-zero when the password is good enough for the level.
// Levels are cumulative:
//   >= 1 length within the policy (minimum, maximum),
//   >= 2 not one repeated character,
//   >= 3 not the default password nor the test password,
//   >= 4 at least two character classes (lower, upper, digit, other),
//   >= 5 not a run of consecutive characters ("12345678", "abcdefgh", reversed too),
//   >= 6 at least three character classes, or at least 12 characters with two.
RTL_API int testPassword(const char* password, int level);
// The test password (null or "": none); the getter's copy is empty when none.
RTL_API void setTestPassword(const char* password);
RTL_API TCSecret getTestPassword();
// Copies the password into the buffer (at most bufSize - 1 bytes and a zero);
// true when it has at least 8 characters.
RTL_API bool checkPasswLen8(const char* password, char* buffer, int bufSize = 33);
// Wipes a buffer (OPENSSL_cleanse).
RTL_API void rtlWipe(void* buf, size_t len);
