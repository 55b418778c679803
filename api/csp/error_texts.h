// Result-code texts of the API library's two facilities: 0x080 ("VyX", the
// PKI core and its CSPs) and 0x0B0 ("DB", the object database). The texts
// are Russian in the source and pass through the translation table.
#pragma once

#include <cstdint>

#include "api/flatapi/VyX509Texts.h"

inline constexpr uint32_t kFacilityVyX = 0x00800000u;
inline constexpr uint32_t kFacilityDB = 0x00B00000u;

// The text of every code the two tables lack.
inline constexpr const char* kUndefinedCodeText = "Неопределенный код ошибки";

// One row of a facility's text table.
struct TVyXCodeText {
  uint32_t code;
  const char* text;
};

// The rows of the two tables, for the tests and the flat API's enumeration.
const TVyXCodeText* nctxErrorTexts(int& count);
const TVyXCodeText* dbErrorTexts(int& count);

// Registers both facilities with the runtime's message registry.
void registerErrorFacilities();

extern "C" {
// Text functions of the facilities: the translated text of a code, or the
// generic text. The texts are constant and must not be freed.
const char* getNCTXErrorText(uint32_t code);
const char* _getNCTXErrorText(uint32_t code);
const char* getDBErrorText(uint32_t code);

// The text of any code of any registered facility (owned by the library):
// VyX_GetTextByCode and VyXGetErrorText of the C header, underscored here
// (api/flatimpl/text_language.cpp).
const char* _VyXGetErrorText(uint32_t code);
const char* _VyX_GetTextByCode(uint32_t code);
}
