/* A C program built against an installed tree only (its headers through
   <vyx509/...>, its libraries through pkg-config or find_package).
   installed_client FILE PASSWORD: opens the container, prints the subject
   of its active certificate ("subject CN") and the text of a result code
   ("text ..."); "FAIL: ..." and exit status 1 when a step fails. */
#include <stdio.h>

#include <vyx509/VyX509API.h>

int main(int argc, char** argv) {
  HVyXCnt ctx = 0;
  TVyXObjectRec rec;
  uint32_t rc;
  if (argc != 3) {
    fprintf(stderr, "usage: installed_client FILE PASSWORD\n");
    return 2;
  }
  printf("version %s\n", VyX_GetAPIVersionStr());
  rc = VyX_CreateCtx(&ctx);
  if (rc != 0) {
    printf("FAIL: create %08X %s\n", rc, VyX_GetTextByCode(rc));
    return 1;
  }
  rc = VyX_LoadCtx(ctx, argv[1], argv[2]);
  if (rc >= 0xC0000000u) {
    printf("FAIL: load %08X %s\n", rc, VyX_GetTextByCode(rc));
    return 1;
  }
  VyXRec_Clear(&rec);
  rc = VyX_GetX509ObjectDescriptor(ctx, &rec, 3);
  if (rc != 0) {
    printf("FAIL: certificate %08X %s\n", rc, VyX_GetTextByCode(rc));
    return 1;
  }
  printf("subject %s\n", rec.SubjectCommonName);
  /* A wrong password's code, as a caller shows it. */
  printf("text %s\n", VyX_GetTextByCode(0xC0800018u));
  printf("file %d\n", VyX_IsFileContainer(argv[1]) ? 1 : 0);
  VyX_DestroyCtx(ctx);
  return 0;
}
