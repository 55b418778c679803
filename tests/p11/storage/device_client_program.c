/* An outside caller of the device functions, written in C: it drives them on
   the token a test names and prints one "name value..." line per answer
   (result codes in hexadecimal).
   device_client_program KIND DEVICE PIN
     KIND   the kind character, e.g. '#'
     DEVICE the device name of a token, e.g. SHM_<serial>
   Exit status 0 when the program ran to its end. */
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* The device functions of the API library, under their plain C names. */
bool VyX_IsFileContainer(const char* name);
bool VyX_FileExists(const char* name);
uint32_t VyX_FileExistsEx(const char* name, const char* pin, char* out, uint32_t* outLength);
uint32_t VyX_CleanStorage(const char* name, const char* pin);
uint32_t VyX_GetDeviceInfo(const char* name, char* out, uint32_t* outLength);
uint32_t VyX_GetNearestConnected(const char* name, char* out, uint32_t size);
uint32_t VyX_TKN_ListTokens(int (*callback)(const char* deviceName, void* user), void* user, char devChar);
uint32_t VyX_TKN_AlreadyHaseKeys(const char* name, const char* pin);
uint32_t VyX_TKN_CleanStorage(const char* name, const char* pin);
uint32_t _VyX_FileExistsEx(const char* name, const char* pin, char* out, uint32_t* outLength);

static int printToken(const char* deviceName, void* user) {
  int* count = (int*)user;
  ++*count;
  printf("token %s\n", deviceName);
  return 0;
}

static int stopAtFirst(const char* deviceName, void* user) {
  (void)deviceName;
  (void)user;
  return 1;
}

int main(int argc, char** argv) {
  char name[256], text[256];
  uint32_t length;
  int count = 0;
  if (argc != 4) {
    fprintf(stderr, "usage: %s KIND DEVICE PIN\n", argv[0]);
    return 2;
  }
  const char kind = argv[1][0];
  const char* pin = argv[3];
  snprintf(name, sizeof name, "%c:%s", kind, argv[2]);

  printf("isfile-device %d\n", VyX_IsFileContainer(name) ? 1 : 0);
  printf("isfile-path %d\n", VyX_IsFileContainer("/tmp/container.p12") ? 1 : 0);

  length = sizeof text;
  memset(text, 0, sizeof text);
  printf("info %X %s\n", VyX_GetDeviceInfo(name, text, &length), text);

  length = sizeof text;
  memset(text, 0, sizeof text);
  printf("exists %X %s\n", VyX_FileExistsEx(name, pin, text, &length), text);
  printf("exists-underscore %X\n", _VyX_FileExistsEx(name, pin, NULL, NULL));
  printf("exists-nopin %d\n", VyX_FileExists(name) ? 1 : 0);
  printf("haskeys %X\n", VyX_TKN_AlreadyHaseKeys(name, pin));
  printf("wrongpin %X\n", VyX_FileExistsEx(name, "wrong pin", NULL, NULL));

  printf("list %X\n", VyX_TKN_ListTokens(printToken, &count, kind));
  printf("listed %d\n", count);
  printf("stopped %X\n", VyX_TKN_ListTokens(stopAtFirst, NULL, kind));
  {
    char any[3] = {kind, ':', 0};
    memset(text, 'x', sizeof text);
    printf("nearest %X\n", VyX_GetNearestConnected(any, text, 4));
  }

  printf("clean %X\n", VyX_TKN_CleanStorage(name, pin));
  printf("exists-after %X\n", VyX_FileExistsEx(name, pin, NULL, NULL));
  printf("haskeys-after %X\n", VyX_TKN_AlreadyHaseKeys(name, pin));
  printf("clean-again %X\n", VyX_CleanStorage(name, pin));

  /* A kind without plug-in: no device can be made. */
  printf("unknown-exists %X\n", VyX_FileExistsEx("~:NONE", pin, NULL, NULL));
  printf("unknown-clean %X\n", VyX_CleanStorage("~:NONE", pin));
  length = sizeof text;
  printf("unknown-info %X\n", VyX_GetDeviceInfo("~:NONE", text, &length));
  printf("done\n");
  return 0;
}
