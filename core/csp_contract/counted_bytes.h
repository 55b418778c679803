/* The counted byte string of the flat C interface, which the core library
   also fills (digests of signed XML documents). A C header: the flat
   interface's VyX509API.h includes it, and C callers compile it. */
#ifndef VYX_COUNTED_BYTES_H
#define VYX_COUNTED_BYTES_H

#include <stdint.h>

/* The layout checks of the flat interface: static_assert in C++,
   _Static_assert from C11, and in C99 (which has neither) the declaration of
   an array whose size is negative when the check fails (redeclaring it with
   the same size is allowed). */
#ifndef VYX_STATIC_ASSERT
#if defined(__cplusplus)
#define VYX_STATIC_ASSERT static_assert
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VYX_STATIC_ASSERT _Static_assert
#else
#define VYX_STATIC_ASSERT(condition, text) extern char vyx_static_check_[(condition) ? 1 : -1]
#endif
#endif

/* A counted byte string: a length byte, then up to 255 bytes. */
#pragma pack(push, 1)
typedef struct __VyX_CDSTUBigNum {
  uint8_t length;
  uint8_t data[256];
} __VyX_CDSTUBigNum;
#pragma pack(pop)
VYX_STATIC_ASSERT(sizeof(__VyX_CDSTUBigNum) == 257, "__VyX_CDSTUBigNum crosses the flat API");

#endif /* VYX_COUNTED_BYTES_H */
