/* The flat C interface of the API library: library-wide services (version,
   object identifiers, algorithm and profile texts). Every function is
   exported under its plain name and again with a leading underscore. */
#ifndef VYX509SERVICES_H
#define VYX509SERVICES_H

#ifdef __cplusplus
extern "C" {
#endif

/* "VyX509API v<major>.<minor>.<release>.<build>" of the library's file,
   empty when the version cannot be read. In C++ the core library has a C++
   function of the same name; C++ callers reach this entry point as
   VyX_GetAPIVersionStrC. */
#ifdef __cplusplus
const char* VyX_GetAPIVersionStrC(void) __asm__("VyX_GetAPIVersionStr");
#else
const char* VyX_GetAPIVersionStr(void);
#endif

/* Registers an object identifier (dotted text) with the crypto library;
   answers its numeric identifier, 0 on failure. */
int VyX_RegisterOID(const char* oid, const char* shortName, const char* longName);
/* The constant description of the container's algorithm. */
const char* VyX_GetAlgIDDescription(int reserved1, int reserved2);
/* The translated caption of a key profile's number; owned by the library. */
const char* VyX_GetProfileName(int id);

#ifdef __cplusplus
}
#endif

#endif /* VYX509SERVICES_H */
