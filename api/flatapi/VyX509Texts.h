/* The flat C interface of the API library: texts of result codes. Every
   function is exported under its plain name and again with a leading
   underscore. */
#ifndef VYX509TEXTS_H
#define VYX509TEXTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The text of any code of any facility the system registers, in the
   language in force (Ukrainian unless the program switched); the generic
   text for an unknown code. The text is owned by the library and must not
   be freed. */
const char* VyX_GetTextByCode(uint32_t code);
/* The same text under its other name. */
const char* VyXGetErrorText(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif /* VYX509TEXTS_H */
