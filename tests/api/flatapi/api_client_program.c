/* An outside caller of the flat C interface's start-up and callbacks,
   written in C.
   start: starts the API, installs two log callbacks in turn and a debug
   callback, removes the debug callback, starts the API again (which may log
   about the settings file) and stops it; prints "init=RC", "log=N user=U",
   "debug=none" and one "line=CODE user=U TEXT" per logged line. */
#include <stdio.h>
#include <string.h>

#include "api/flatapi/VyX509API.h"

static int firstLogCallback(uint32_t user, uint32_t code, const char* text) {
  (void)user;
  (void)code;
  (void)text;
  return 0;
}

static int secondLogCallback(uint32_t user, uint32_t code, const char* text) {
  printf("line=%08X user=%u %s\n", (unsigned)code, (unsigned)user, text);
  return 1;
}

static void debugCallback(uint32_t user, const char* text) {
  (void)user;
  (void)text;
}

static int start(void) {
  uint32_t user = 0;
  TVyXLogCallback installed;
  printf("init=%08X\n", (unsigned)VyX_Initalize());
  VyX_SetOnLog(firstLogCallback, 7);
  VyX_SetOnLog(secondLogCallback, 9);
  VyX_SetOnDebug(debugCallback, 3);
  VyX_SetOnDebug(NULL, 0);
  installed = VYX_GetOnLog(&user);
  printf("log=%d user=%u\n", installed == secondLogCallback ? 2 : installed == firstLogCallback ? 1 : 0,
         (unsigned)user);
  printf("debug=%s\n", VYX_GetOnDebug(&user) == NULL ? "none" : "set");
  printf("reinit=%08X\n", (unsigned)VyX_Initalize());
  VyX_SetOnLog(NULL, 0);
  return VyX_Deinitalize() == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "start") == 0) return start();
  fprintf(stderr, "usage: %s start\n", argv[0]);
  return 2;
}
