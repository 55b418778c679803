/* A C program built against an installed tree only (its headers through
   -I<includedir>/vyx509 alone, its libraries through pkg-config or
   find_package), as C99 or gnu99 with -pedantic.
   installed_client FILE PASSWORD DATABASE: opens the container, prints the
   subject of its active certificate ("subject CN"), the texts of result
   codes in the default language and in Russian after switching, opens (and
   creates) the object database and the token storage kinds; "FAIL: ..." and
   exit status 1 when a step fails. */
#include <stdio.h>

#include <VyX509API.h>

static int fail(const char* step, uint32_t rc) {
  printf("FAIL: %s %08lX %s\n", step, (unsigned long)rc, VyX_GetTextByCode(rc));
  return 1;
}

int main(int argc, char** argv) {
  HVyXCnt ctx = 0;
  HVyXDB db = 0;
  TVyXObjectRec rec;
  uint32_t rc;
  if (argc != 4) {
    fprintf(stderr, "usage: installed_client FILE PASSWORD DATABASE\n");
    return 2;
  }
  printf("version %s\n", VyX_GetAPIVersionStr());
  printf("language %d\n", VyX_GetTextLanguage());
  rc = VyX_CreateCtx(&ctx);
  if (rc != 0) return fail("create", rc);
  /* Success may carry information (0x40...) or a warning (0x80...). */
  rc = VyX_LoadCtx(ctx, argv[1], argv[2]);
  if (!VYX_SUCCEEDED(rc)) return fail("load", rc);
  VyXRec_Clear(&rec);
  rc = VyX_GetX509ObjectDescriptor(ctx, &rec, 3);
  if (rc != 0) return fail("certificate", rc);
  printf("subject %s\n", rec.SubjectCommonName);
  /* A wrong password's code, as a caller shows it, in each language. */
  printf("text %s\n", VyX_GetTextByCode(VYX_WRONG_PASSWORD));
  if (VyX_SetTextLanguage(VYX_LANG_RUSSIAN) != VYX_LANG_RUSSIAN) return fail("language", 0);
  printf("text-ru %s\n", VyX_GetTextByCode(VYX_WRONG_PASSWORD));
  printf("system-ru %s\n", VyX_GetTextByCode(VYX_CRYPTO_LIBRARY_ERROR | 2u));
  printf("file %d\n", VyX_IsFileContainer(argv[1]) ? 1 : 0);
  VyX_DestroyCtx(ctx);
  /* The object-database engine and the token storage are plug-ins. */
  rc = VyXDB_Open(&db, argv[3], "");
  if (rc != 0) return fail("database", rc);
  VyXDB_Close(db);
  printf("database open\n");
  printf("devices %d\n", VyX_InitSupportedDevices() ? 1 : 0);
  return 0;
}
