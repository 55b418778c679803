/* A registration office written in C over the flat interface, in one run:
   registry ADMIN PASSWORD DATABASE TEMPLATE FOLDER CA-COMMAND
   starts the API, opens the administrator's context on ADMIN with the
   SQLite DATABASE, makes three users' containers in FOLDER through the
   checker of TEMPLATE (profile 5), has the administrator issue their
   certificates (FOLDER/NAME.der), files a lock request for FOLDER/lock.der
   and a key-compromise revocation request for FOLDER/revoke.der (two
   certificates of the administrator's CA), then runs CA-COMMAND (the
   CA: it writes FOLDER/full.crl and FOLDER/delta.crl, CRL numbers 1 and 2),
   puts both CRLs into the database and asks the revocation status of each
   new user and of the administrator twice (the second answer comes from the
   cache). Prints "issued NAME KEYID", "filed lock|revoke RC",
   "status NAME RC REASON REVOKED INVALIDITY HOLDS", its 12-byte form as
   "short NAME RC REASON REVOKED INVALIDITY" and "FAIL: ..." for each
   failed step; exit status 0 when all steps held. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/flatapi/VyX509API.h"

#define USERS 3

static int failures = 0;

#define STEP(cond, what)                  \
  do {                                    \
    if (!(cond)) {                        \
      printf("FAIL: %s\n", what);         \
      ++failures;                         \
    }                                     \
  } while (0)

typedef struct {
  const char* name;
  HVyXCnt ctx;
  char keyId[65];
  unsigned char* der;
  uint32_t length;
} User;

static int printLog(uint32_t user, uint32_t code, const char* text) {
  (void)user;
  printf("log %08X %s\n", (unsigned)code, text);
  return 0;
}

static unsigned char* readFile(const char* path, uint32_t* length) {
  FILE* f = fopen(path, "rb");
  unsigned char* data = NULL;
  long size;
  *length = 0;
  if (f == NULL) return NULL;
  if (fseek(f, 0, SEEK_END) == 0 && (size = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
    data = (unsigned char*)malloc((size_t)size);
    if (data != NULL && fread(data, 1, (size_t)size, f) == (size_t)size) {
      *length = (uint32_t)size;
    } else {
      free(data);
      data = NULL;
    }
  }
  fclose(f);
  return data;
}

static int writeFile(const char* path, const unsigned char* data, uint32_t length) {
  FILE* f = fopen(path, "wb");
  int ok = f != NULL && fwrite(data, 1, length, f) == length;
  if (f != NULL && fclose(f) != 0) ok = 0;
  return ok;
}

/* A new user: keys and request through the checker, the certificate issued
   by the administrator and read back from the reloaded container. */
static void issueUser(HVyXCnt admin, HVyXPChk checker, const char* folder, User* u) {
  char params[256], file[1024];
  TVyXObjectRec rec;
  uint32_t size = 0;
  snprintf(params, sizeof params,
           "COMMON_NAME=%s Registry;COUNTRY_NAME=UA;MAIL=%s@example.org;CHALLENGE_PASSWORD=Chal-%s-77", u->name,
           u->name, u->name);
  snprintf(file, sizeof file, "%s/%s.pfx", folder, u->name);
  STEP(VyX_CreateCtx(&u->ctx) == 0, "user context");
  STEP(VyX_GenerateKeysEx(u->ctx, checker, 5, params, file, "User-Pw-77", 0) == 0, "keys and request");
  STEP(VyX_ConfirmUserRequest(admin, u->ctx, 2, 30, NULL) == 0, "the administrator issues");
  STEP(VyX_LoadCtx(u->ctx, file, "User-Pw-77") < 0xC0000000u, "reload with the certificate");
  STEP(VyX_GetX509Object(u->ctx, NULL, &size, 3) == 0 && size > 0, "certificate size");
  u->der = (unsigned char*)malloc(size);
  u->length = size;
  STEP(u->der != NULL && VyX_GetX509Object(u->ctx, u->der, &u->length, 3) == 0, "certificate");
  snprintf(file, sizeof file, "%s/%s.der", folder, u->name);
  STEP(writeFile(file, u->der, u->length), "certificate file");
  VyXRec_Clear(&rec);
  STEP(VyX_GetX509ObjectDescriptor(u->ctx, &rec, 3) == 0, "certificate record");
  memcpy(u->keyId, rec.SubjectKeyID, sizeof u->keyId);
  printf("issued %s %s\n", u->name, u->keyId);
}

/* A lock (reason 6) or revocation request for the certificate FOLDER/NAME.der;
   a second lock request for it is refused. */
static void fileRequest(HVyXCnt admin, const char* folder, const char* name, int32_t reason) {
  char file[1024];
  uint32_t length = 0, rc;
  unsigned char* der;
  snprintf(file, sizeof file, "%s/%s.der", folder, name);
  der = readFile(file, &length);
  STEP(der != NULL, file);
  rc = reason == 6 ? VyX_ProduseLockRequestCert(admin, 1, der, length)
                   : VyX_ProduseRevokeRequestCert(admin, reason, 0, 0, der, length);
  printf("filed %s %08X\n", name, (unsigned)rc);
  STEP(rc == 0, name);
  if (reason == 6) STEP(VyX_ProduseLockRequestCert(admin, 1, der, length) == 0xC080004Cu, "a lock filed twice");
  free(der);
}

static void putCrl(HVyXDB db, const char* folder, const char* name, int32_t number) {
  char file[1024];
  uint32_t length = 0;
  unsigned char* der;
  snprintf(file, sizeof file, "%s/%s.crl", folder, name);
  der = readFile(file, &length);
  STEP(der != NULL && VyXDB_PutX509Object(db, 6, der, length, number) == 0, name);
  free(der);
}

static void printStatus(HVyXCnt admin, const char* name, const char* keyId) {
  VyXCrlStatus st;
  uint32_t rc, shortRc, shortForm[3];
  memset(&st, 0, sizeof st);
  rc = VyX_CheckCertCRLStatusEx(admin, keyId, &st);
  printf("status %s %08X %u %u %u %u\n", name, (unsigned)rc, (unsigned)st.Reason, (unsigned)st.RevocationDate,
         (unsigned)st.InvalidityDate, (unsigned)st.HoldCount);
  /* The 12-byte form: reason, revocation time, invalidity time. */
  memset(shortForm, 0xFF, sizeof shortForm);
  shortRc = VyX_CheckCertCRLStatus(admin, keyId, shortForm);
  printf("short %s %08X %u %u %u\n", name, (unsigned)shortRc, (unsigned)shortForm[0], (unsigned)shortForm[1],
         (unsigned)shortForm[2]);
}

static int registry(char** argv) {
  const char* adminFile = argv[0];
  const char* adminPassword = argv[1];
  const char* database = argv[2];
  const char* templateFile = argv[3];
  const char* folder = argv[4];
  const char* caCommand = argv[5];
  User users[USERS] = {{"Taras", 0, {0}, NULL, 0}, {"Lesya", 0, {0}, NULL, 0}, {"Ivan", 0, {0}, NULL, 0}};
  HVyXCnt admin = 0;
  HVyXPChk checker = 0;
  HVyXDB db = 0;
  TVyXObjectRec own;
  int i, round;

  STEP(VyX_Initalize() == 0, "start");
  VyX_SetOnLog(printLog, 0);
  STEP(VyX_CreateCtx(&admin) == 0, "administrator context");
  STEP(VyX_LoadCtx(admin, adminFile, adminPassword) < 0xC0000000u, "administrator container");
  STEP(VyX_OpenDataBase(admin, database, "", NULL, NULL) == 0, "database");
  STEP(VyX_CheckAdminCtx(admin, 7) == 0, "administrator rights");
  STEP(VyX_PCHK_CreateFromFile(&checker, templateFile) == 0, "checker");

  for (i = 0; i < USERS; ++i) issueUser(admin, checker, folder, &users[i]);

  /* Requests for certificates the administrator's own CA issued. */
  fileRequest(admin, folder, "lock", 6);
  fileRequest(admin, folder, "revoke", 1);

  /* The CA acts on the requests and publishes its CRLs. */
  fflush(stdout);
  STEP(system(caCommand) == 0, "CA command");
  STEP(VyXDB_Open(&db, database, "") == 0, "database for the CRLs");
  putCrl(db, folder, "full", 1);
  putCrl(db, folder, "delta", 2);
  STEP(VyXDB_Close(db) == 0, "database closed");

  VyXRec_Clear(&own);
  STEP(VyX_GetX509ObjectDescriptor(admin, &own, 3) == 0, "administrator record");
  for (round = 0; round < 2; ++round) {
    for (i = 0; i < USERS; ++i) printStatus(admin, users[i].name, users[i].keyId);
    printStatus(admin, "admin", own.SubjectKeyID);
  }
  /* The administrator in good standing still confirms after the CRLs came. */
  STEP(VyX_CheckAdminCtx(admin, 4) == 0, "rights after the CRLs");

  for (i = 0; i < USERS; ++i) {
    free(users[i].der);
    STEP(VyX_DestroyCtx(users[i].ctx) == 0, "user context destroyed");
  }
  STEP(VyX_PCHK_Destroy(checker) == 0, "checker destroyed");
  STEP(VyX_DestroyCtx(admin) == 0, "administrator context destroyed");
  VyX_SetOnLog(NULL, 0);
  STEP(VyX_Deinitalize() == 0, "stop");
  return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 8 && strcmp(argv[1], "registry") == 0) return registry(argv + 2);
  fprintf(stderr, "usage: %s registry ADMIN PASSWORD DATABASE TEMPLATE FOLDER CA-COMMAND\n", argv[0]);
  return 2;
}
