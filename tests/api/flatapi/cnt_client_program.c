/* An outside caller of the container functions of the flat C interface,
   written in C.
   container FILE PASSWORD: loads the container and prints what the
   container functions answer, one "name value..." line each (numbers and
   bytes in hexadecimal), then what OpenSSL's default library context offers
   after all that; "FAIL: ..." for each failed check; exit status 0 when all
   hold. */
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/flatapi/VyX509API.h"

/* Calls the container functions as a C program would, printing their answers and checking those
   that are the same for any container. A failed check is counted in failures and the run goes on;
   container() turns the count into the exit status at the end. handles() works on handles of its
   own, after which container() loads the file afresh for counts, certificates, signature
   parameters and keys. defaultContext() comes last, so that it sees what all those calls left
   behind. */
static int failures = 0;

/* The do-while makes the macro a single statement. The condition is evaluated once, but in one
   joined by && a failing first call keeps the second from being made. */
#define EXPECT(cond, what)        \
  do {                            \
    if (!(cond)) {                \
      printf("FAIL: %s\n", what); \
      ++failures;                 \
    }                             \
  } while (0)

static void printHex(const unsigned char* bytes, unsigned length) {
  unsigned i;
  printf(" ");
  /* An empty value prints as "-", so that the number of fields on a line stays the same. */
  if (length == 0) printf("-");
  for (i = 0; i < length; ++i) printf("%02X", bytes[i]);
}

static void printCounted(const __VyX_CDSTUBigNum* n) { printHex(n->data, n->length); }

/* firstId is a copy by value, while firstDer is allocated by onCertificate and freed by
   container(). */
typedef struct {
  int count;
  __VyX_CDSTUBigNum firstId;
  unsigned char* firstDer;
  int firstLength;
} Enumerated;

static int onCertificate(void* user, void* der, int length, __VyX_CDSTUBigNum* id) {
  Enumerated* e = (Enumerated*)user;
  /* Only the first certificate is kept, and its bytes are copied so that they do not depend on how
     long the buffer passed in lives. */
  if (e->count == 0) {
    e->firstId = *id;
    e->firstDer = (unsigned char*)malloc((size_t)length);
    memcpy(e->firstDer, der, (size_t)length);
    e->firstLength = length;
  }
  ++e->count;
  printf("cert");
  printHex((const unsigned char*)der, (unsigned)length);
  printf("\n");
  return 0;
}

/* Counts its calls, so that a result of 1 proves the enumeration ended after the first
   certificate. */
static int stopAtOnce(void* user, void* der, int length, __VyX_CDSTUBigNum* id) {
  (void)der;
  (void)length;
  (void)id;
  ++*(int*)user;
  return 1;
}

/* Handles: creation, types, stale and changed handles, duplicates. */
static void handles(const char* file, const char* password) {
  /* 77 is a mark: still finding it after the refused call shows that nothing was stored. */
  HVyXCnt h = 77, copy = 0;
  EXPECT(VyX_CreateCnt(&h, 5) == 0xC0800011u && h == 77, "type 5 is refused and stores nothing");
  EXPECT(VyX_CreateCnt(&h, 0) == 0 && h != 0, "type 0 is made");
  EXPECT(VyX_GetCntType(h) == 17, "the type is 17");
  /* The lowest and the highest bit are flipped in turn. The function returns either the type or an
     error code, so one comparison covers both. */
  EXPECT(VyX_GetCntType(h ^ 1) == 0xC080001Du && VyX_GetCntType(h ^ 0x80000000u) == 0xC080001Du,
         "a handle changed in a bit is refused");
  EXPECT(VyX_LoadCnt(h, file, "wrong password") == 0xC0800018u, "a wrong password");
  /* Results below 0xC0000000 count as success here, not just 0. The same handle is used again
     after the wrong password, so a failed load must leave it usable. */
  EXPECT(VyX_LoadCnt(h, file, password) < 0xC0000000u, "load");
  EXPECT(VyX_DuplicateCnt(&copy, h) == 0 && copy != 0 && copy != h, "duplicate");
  /* The original goes first, so the count read next shows that the copy does not depend on it. */
  EXPECT(VyX_DestroyCnt(h) == 0, "destroy");
  {
    uint32_t count = 0;
    EXPECT(VyX_GetStorageCertsCount(copy, &count) == 0 && count > 0, "the copy lives on with the certificates");
  }
  EXPECT(VyX_DestroyCnt(copy) == 0, "destroy the copy");
  EXPECT(VyX_DestroyCnt(h) == 0xC080001Du && VyX_GetCntType(copy) == 0xC080001Du, "destroyed handles are refused");
  EXPECT(VyX_DecodeCnt(0) == 0xC080001Du, "a zero handle");
  EXPECT(VyX_VerifyOSSL_TSR(0) == 0xC080000Fu && VyX_CreateNSKZTimeStampReq(0) == 0xC080000Fu,
         "time stamps are not supported, whatever the handle");
  EXPECT(VyX_VerifyFileCRL(0x1234u, "/nonexistent/x.crl", NULL) == 0xC0800002u, "a missing CRL file first");
}

/* What the process's default library context offers, as this program left
   it (it loads nothing of OpenSSL itself). */
static void defaultContext(void) {
  EVP_CIPHER* aes = EVP_CIPHER_fetch(NULL, "AES-128-CBC", NULL);
  /* RC4 and MD4 come from OpenSSL's legacy provider, so "yes" for them would mean that something
     had loaded it into the default context. */
  EVP_CIPHER* rc4 = EVP_CIPHER_fetch(NULL, "RC4", NULL);
  EVP_MD* md4 = EVP_MD_fetch(NULL, "MD4", NULL);
  printf("defaultctx AES-128-CBC=%s RC4=%s MD4=%s\n", aes != NULL ? "yes" : "no", rc4 != NULL ? "yes" : "no",
         md4 != NULL ? "yes" : "no");
  /* The free functions accept null, so a failed fetch needs no test. */
  EVP_CIPHER_free(aes);
  EVP_CIPHER_free(rc4);
  EVP_MD_free(md4);
}

static int container(const char* file, const char* password) {
  HVyXCnt h = 0;
  uint32_t count = 0, size = 0, rc;
  Enumerated e;
  int stops = 0;
  /* Reads the settings first; its answer on the engine is not this program's concern. */
  printf("init %08X\n", VyX_Initalize());
  handles(file, password);
  EXPECT(VyX_CreateCnt(&h, 17) == 0, "create");
  printf("load %08X\n", VyX_LoadCnt(h, file, password));
  EXPECT(VyX_SetNewPassword(h, "") == 0xC0800015u, "an empty new password is refused for a protected container");
  EXPECT(VyX_DecodeCnt(h, 1, 2) == 0xC080000Fu && VyX_GetPutStorageRequest(h) == 0xC080000Fu,
         "kept-for-compatibility functions");
  VyX_GetStorageCertsCount(h, &count);
  printf("certs %u\n", count);
  VyX_GetStorageRequestsCount(h, &count);
  printf("requests %u\n", count);
  VyX_GetPrivateKeysCount(h, &count, 0);
  printf("active %u\n", count);
  VyX_GetPrivateKeysCount(h, &count, 1);
  printf("new %u\n", count);

  /* Zeroing sets count to 0, by which onCertificate recognises the first certificate, and leaves
     firstDer null if there is none. */
  memset(&e, 0, sizeof e);
  EXPECT(VyX_EnumStorageCerts(h, onCertificate, &e) == 0, "enumerate certificates");
  EXPECT(VyX_EnumStorageCerts(h, stopAtOnce, &stops) == 0 && stops == 1, "a non-zero answer stops");
  if (e.count > 0) {
    unsigned char* buffer;
    /* A null buffer asks for the size only. */
    size = 0;
    EXPECT(VyX_GetStorageCertificate(h, NULL, &size, &e.firstId) == 0 && size == (uint32_t)e.firstLength,
           "the size of a certificate by its identifier");
    buffer = (unsigned char*)malloc(size);
    /* The failing call must also put the full size back: for 500 bytes, 499 goes in and 500 comes
       out, and the next call relies on that. */
    size -= 1;
    EXPECT(VyX_GetStorageCertificate(h, buffer, &size, &e.firstId) == 0xC0800006u &&
               size == (uint32_t)e.firstLength,
           "a buffer one byte short");
    EXPECT(VyX_GetStorageCertificate(h, buffer, &size, &e.firstId) == 0 &&
               memcmp(buffer, e.firstDer, size) == 0,
           "the certificate by its identifier");
    free(buffer);
    free(e.firstDer);
  }
  size = 0;
  rc = VyX_GetDefRootCertificate(h, NULL, &size);
  printf("rootsize %08X\n", rc);
  /* A container may have no root certificate, so the code is printed and not checked, and the
     bytes are fetched only after success. */
  if (rc == 0 && size > 0) {
    unsigned char* root = (unsigned char*)malloc(size);
    EXPECT(VyX_GetDefRootCertificate(h, root, &size) == 0, "the root certificate");
    printf("root");
    printHex(root, size);
    printf("\n");
    free(root);
  }
  {
    VyXDstuParams p;
    /* The 0xAB filler shows up any field the call leaves unwritten; the reserved word can be zero
       only if the call sets it. */
    memset(&p, 0xAB, sizeof p);
    rc = VyX_GetDefSignParams(h, &p);
    printf("params %08X", rc);
    /* After an error the fields may still hold the filler, and their lengths would send printHex
       far past the data. */
    if (rc == 0) {
      unsigned i, zero = 1;
      printf(" %u %u %u %u %u", p.m, p.k1, p.k2, p.k3, p.A);
      printCounted(&p.B);
      printCounted(&p.N);
      printCounted(&p.Px);
      printCounted(&p.Py);
      printf(" %u", p.pointBits);
      for (i = 0; i < 4; ++i) zero = zero && ((unsigned char*)&p.reserved)[i] == 0;
      EXPECT(zero, "the reserved word is zero");
    }
    printf("\n");
  }
  {
    VyXDstuKey k;
    memset(&k, 0xAB, sizeof k);
    rc = VyX_GetDefSignPrivateKey(h, &k, 0);
    printf("key %08X", rc);
    if (rc == 0) {
      printCounted(&k.privateKey);
      printCounted(&k.publicX);
      printCounted(&k.keyId);
      printCounted(&k.containerId);
      EXPECT(k.publicY.length == 0, "no y");
    }
    printf("\n");
    /* Asks for the key at index 1 and prints only the code; what it stores in k is not used. */
    printf("nextkey %08X\n", VyX_GetDefSignPrivateKey(h, &k, 1));
  }
  EXPECT(VyX_DestroyCnt(h) == 0, "destroy");
  defaultContext();
  return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "container") == 0) return container(argv[2], argv[3]);
  fprintf(stderr, "usage: container FILE PASSWORD\n");
  /* 2 marks wrong usage and is distinct from 1, which means failed checks. */
  return 2;
}
