/* A host that loads the API library with dlopen, as a program embedding it
   at run time does, with an error of its own in its OpenSSL error queue:
   the error must still be there, first, once the library has loaded.
   host_load_program LIBRARY: "FAIL: ..." for each failed check; exit status
   0 when all hold. */
#include <dlfcn.h>
#include <openssl/err.h>
#include <stdio.h>

int main(int argc, char** argv) {
  unsigned long error;
  if (argc != 2) return 2;
  ERR_raise(ERR_LIB_USER, 42);
  if (dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) == NULL) {
    printf("FAIL: dlopen: %s\n", dlerror());
    return 1;
  }
  error = ERR_peek_error();
  if (ERR_GET_LIB(error) != ERR_LIB_USER || ERR_GET_REASON(error) != 42) {
    printf("FAIL: the host's error is gone (first in the queue: %lx)\n", error);
    return 1;
  }
  return 0;
}
