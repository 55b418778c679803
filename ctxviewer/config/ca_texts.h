// Texts of the CA's result codes (facility 0x090, "CA"): failures of a CA
// service and of its transports, database, registration, mail, message
// broker and the HTTP statuses of its web service (0xC0900000 + 200 +
// status). Russian in the source, translated when shown.
#pragma once

#include <cstdint>

inline constexpr uint32_t kFacilityCA = 0x00900000u;
inline constexpr const char* kUnknownCodeText = "Неизвестный код";

struct TVyXCACodeText {
  uint32_t code;
  const char* text;
};

// Every row of the table (untranslated), for callers that list them.
const TVyXCACodeText* caErrorTexts(int& count);

// The translated text of a code of the table, else the translated
// "Неизвестный код". Keeps no state.
const char* getCAErrorText(uint32_t code);

// Registers the facility with the runtime's message registry.
void registerCAFacility();
