// Facility message registry and message display.
//
// A result code's facility is bits 16-27 (rtl_base.h). Each facility
// registers a text function giving the text of a code (null or "" when it has
// none); the facility may be given as its number (0x080) or shifted into place
// (0x00800000). VRTL_GetTextMessage gives the registered text; the facility
// 0x040 (operating-system and file errors, 0xC0400000 | errno) has built-in
// texts. Texts returned as `const char*` belong to the registry and stay
// valid for the life of the process.
//
// Display: two forms of hook. The plain form (text, isError) installed with
// vySetShowMessageFunc; and an extended form with window, code, message-box
// flags and caption (vySetShowMessageFuncEx), used first when installed.
// Without either, the message goes to standard error and the answer is the
// one that does nothing (OK, Cancel or No).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "rtl/TCString.h"

using TVRTLTextFunc = const char* (*)(uint32_t code);
// Registers (or replaces) the texts of a facility; false for a null function.
RTL_API bool VRTL_AddFacilityMessages(uint32_t facility, TVRTLTextFunc textFunc,
                                      const char* shortName, const char* caption);
// Adds the texts of another module whose codes share the facility: asked,
// in the order added, when the facility's own function has no text.
RTL_API bool VRTL_AddFacilitySupplement(uint32_t facility, TVRTLTextFunc textFunc);
RTL_API bool VRTL_RemoveFacilityMessages(uint32_t facility);
// The registered text of a code ("" when there is none; never null).
RTL_API const char* VRTL_GetTextMessage(uint32_t code);
// The text of a code; when none is registered: "Код 0x%08X" (translated),
// preceded by the facility's short name when the facility is known.
RTL_API const char* vyMessageByCode(uint32_t code);
RTL_API TCString VRTL_GetFacilityCaption(uint32_t code);
RTL_API TCString VRTL_GetFacilityShortName(uint32_t code);
// The text of the last line logged (log.h), "" before any.
RTL_API TCString VRTL_lastMesage();

// Message-box flags and answers (the values of the Windows message box).
enum : unsigned {
  RTL_MB_OK = 0x0,
  RTL_MB_OKCANCEL = 0x1,
  RTL_MB_YESNOCANCEL = 0x3,
  RTL_MB_YESNO = 0x4,
  RTL_MB_ICONERROR = 0x10,
  RTL_MB_ICONQUESTION = 0x20,
  RTL_MB_ICONWARNING = 0x30,
  RTL_MB_ICONINFORMATION = 0x40,
};
enum : int { RTL_IDOK = 1, RTL_IDCANCEL = 2, RTL_IDYES = 6, RTL_IDNO = 7 };

// The plain display: (text, isError) -> answer.
using TVyShowMessageFunc = int (*)(const char* text, int isError);
// Installs the display (userValue kept for vyGetShowMessageFunc); returns the previous one.
RTL_API TVyShowMessageFunc vySetShowMessageFunc(TVyShowMessageFunc func, void* userValue = nullptr);
RTL_API TVyShowMessageFunc vyGetShowMessageFunc(void** userValue = nullptr);
// The extended display: (userValue, window, code, flags, caption, text) -> answer.
using TVyShowMessageFuncEx = int (*)(void* userValue, void* window, uint32_t code, unsigned flags,
                                     const char* caption, const char* text);
RTL_API TVyShowMessageFuncEx vySetShowMessageFuncEx(TVyShowMessageFuncEx func, void* userValue,
                                                    void** prevUser = nullptr);
RTL_API TVyShowMessageFuncEx vyGetShowMessageFuncEx(void** userValue = nullptr);
// Shows a text: isError 1 an error ("Ошибка!"), 0 a warning ("Внимание!");
// flags: message-box flags (buttons) for the extended display.
RTL_API int rtlShowMessage(const char* text, int isError = 1, unsigned flags = 0);
RTL_API int rtlShowMessageEx(void* window, uint32_t code, unsigned flags, const char* caption,
                             const char* text);
// Errors: the text is the context line (format, arguments; translated before
// use) followed by the code's text (vyMessageByCode); the caption is the
// facility's caption (or "Ошибка"). The line is also logged with the code.
RTL_API int VRTL_ShowErrorMessage(void* window, uint32_t code, unsigned flags, const char* fmt, ...)
    RTL_PRINTF(4, 5);
RTL_API int vyShowErrorMessage(void* window, uint32_t code, unsigned flags, const char* fmt, ...)
    RTL_PRINTF(4, 5);
// As vyShowErrorMessage, for a library code (also when the code's facility has no texts).
RTL_API int vyShowErrorLibMessage(void* window, uint32_t code, unsigned flags, const char* fmt, ...)
    RTL_PRINTF(4, 5);
RTL_API int vyShowErrorMessageV(void* window, uint32_t code, unsigned flags, const char* fmt,
                                va_list ap) RTL_PRINTF(4, 0);
