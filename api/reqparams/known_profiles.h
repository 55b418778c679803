// The key profiles the library knows by number: their profile objects in the
// crypto library and their captions.
#pragma once

#include "api/flatapi/VyX509Services.h"

struct TVyXKnownProfile {
  const char* name;     // short name of the profile object
  int id;
  const char* caption;  // source text, translated when shown
};

inline constexpr int kKnownProfilesCount = 23;

// Row i for 0 <= i < kKnownProfilesCount, else null.
const TVyXKnownProfile* getKnownProfileInfo(int i);
// Creates the profile object of every known profile (the OID made from its ID
// under the profile arc); answers how many exist afterwards.
int registerKnownProfileObjects();
// VyX_GetProfileName of the C header answers a profile ID's translated caption.
