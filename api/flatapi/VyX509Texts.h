/* The flat C interface of the API library: texts of result codes. Every
   function is exported under its plain name and again with a leading
   underscore. */
#ifndef VYX509TEXTS_H
#define VYX509TEXTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The languages of the texts. */
#define VYX_LANG_RUSSIAN 0
#define VYX_LANG_UKRAINIAN 2

/* Chooses the language of the texts the library answers from now on: the
   texts of result codes and of the objects it describes. Answers the
   language now in force, or -1 (nothing changed) for a language the library
   has no texts in. The language is the process's: a program that shows its
   own texts through the library (VyX509_CTXViewer) chooses it at start. */
int VyX_SetTextLanguage(int language);
/* The language in force (VYX_LANG_UKRAINIAN until a caller chooses). */
int VyX_GetTextLanguage(void);

/* The text of any code of any facility the system registers, in the
   language in force (Ukrainian unless a caller chose another), never an
   empty one: a code its facility's table lacks gets the facility's generic
   text ("Невизначений код помилки"), and a code of no registered facility
   that text with its number ("Невизначений код помилки (0x12345678)").
   VYX_NEXT_KEYS_ACTIVATED has a text of its own. Errors of the operating
   system and the crypto library (0xC0400000 | number) answer a text with
   their number, in the same language. The text is owned by the library
   and must not be freed. */
const char* VyX_GetTextByCode(uint32_t code);
/* The same text under its other name. */
const char* VyXGetErrorText(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif /* VYX509TEXTS_H */
