/* An outside caller of the flat C interface, written in C.
   check DB CERT REQ CRL BIG: stores the four DER objects (BIG larger than
   the client's first buffer), reads them back, enumerates, searches,
   deletes the request and closes twice; prints "class keyId" per stored
   object and "FAIL: ..." for each failed step; exit status 0 when all hold.
   write DB PREFIX N: stores N records keyed PREFIX0 ... PREFIX(N-1).
   filter DB XML N: enumerates with each of the first N filters of the XML
   file; prints "filter I KEY..." (the rows' key identifiers) per filter. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/flatapi/VyX509API.h"

/* Drives the flat interface from C in three modes picked by main: a round trip of stored objects,
   a bulk write of records, and a run of loaded filters. Rows and keys come back through callbacks,
   which receive the pointer their caller passed in. A failed expectation is counted here and the
   run goes on; each mode turns the count into exit status 0 or 1. Status 2 means wrong arguments,
   or a write or filter run that could not open its database. */
static int failures = 0;

/* Evaluates cond once, so calls with side effects can stand inside it. The do/while wrapper makes
   it a single statement that needs its own semicolon. */
#define EXPECT(cond, what)                \
  do {                                    \
    if (!(cond)) {                        \
      printf("FAIL: %s\n", what);         \
      ++failures;                         \
    }                                     \
  } while (0)

/* Returns a malloc'ed buffer that the caller frees, or NULL when the file cannot be opened or read
   or is empty. Test the pointer before using size: it is left unwritten when fopen fails, and a
   failed read still stores the file's length. */
static unsigned char* readFile(const char* path, uint32_t* size) {
  FILE* f = fopen(path, "rb");
  unsigned char* data = NULL;
  long n = 0;
  if (f == NULL) return NULL;
  if (fseek(f, 0, SEEK_END) == 0 && (n = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
    data = (unsigned char*)malloc((size_t)n);
    if (data != NULL && fread(data, 1, (size_t)n, f) != (size_t)n) {
      free(data);
      data = NULL;
    }
  }
  fclose(f);
  *size = (uint32_t)n;
  return data;
}

typedef struct {
  int count;
  char keys[8][65];
  int classes[8];
} Rows;

/* Stores the first 8 rows but counts them all, so count may exceed what the arrays hold and
   readers must bound their index by both. The copy takes the record field's whole size, which
   therefore has to fit the 65 bytes of a key slot. */
static int collectRow(void* data, const TVyXObjectRec* rec) {
  Rows* rows = (Rows*)data;
  if (rows->count < 8) {
    memcpy(rows->keys[rows->count], rec->SubjectKeyID, sizeof rec->SubjectKeyID);
    rows->classes[rows->count] = rec->ObjectClass;
  }
  ++rows->count;
  return 0;
}

static int countKey(void* data, const __VyX_CDSTUBigNum* keyId) {
  (void)keyId;
  ++*(int*)data;
  return 0;
}

/* A NULL cnMask leaves the common name out of the filter. Rows is zeroed first, so a call that
   delivers nothing leaves count 0 and empty key strings. */
static int enumerate(HVyXDB db, int objectClass, const char* cnMask, Rows* rows) {
  TVyXObjectRec filter;
  VyXRec_Clear(&filter);
  filter.ObjectClass = objectClass;
  if (cnMask != NULL) VyXRec_setSubjectCommonName(&filter, cnMask);
  memset(rows, 0, sizeof *rows);
  return (int)doEnumDBX509Objects(db, &filter, collectRow, rows, 3, 0, NULL);
}

static void recordSetters(void) {
  TVyXObjectRec rec;
  char longText[201];
  memset(longText, 'a', 200);
  longText[200] = 0;
  VyXRec_Clear(&rec);
  EXPECT(rec.RecordSize == 2409, "cleared record carries its size");
  EXPECT(VyXRec_setTitle(&rec, "Chief") == ((uint64_t)1 << 31), "Title answers bit 31");
  EXPECT(VyXRec_setUnzr(&rec, "19800101-01234") == ((uint64_t)1 << 32), "Unzr answers bit 32");
  EXPECT(rec.UsedFields == (((uint64_t)1 << 31) | ((uint64_t)1 << 32)), "setters touch their own bits");
  /* Clearing answers the complement of the field's bit: 0xFFFFFFFF7FFFFFFF for bit 31, where
     setting it answered 0x80000000. */
  EXPECT(VyXRec_setTitle(&rec, "") == ~((uint64_t)1 << 31), "an empty text clears the bit");
  VyXRec_setSubjectCommonName(&rec, longText);
  EXPECT(strlen(rec.SubjectCommonName) == 128, "a long text is cut to the array");
}

/* Whether the bytes are those of one of the files. */
static int sameAsAFile(const unsigned char* bytes, uint32_t size, char** files) {
  int i, same = 0;
  for (i = 0; i < 4 && !same; ++i) {
    uint32_t fileSize = 0;
    unsigned char* der = readFile(files[i], &fileSize);
    /* The pointer and size tests come first, so memcmp never sees NULL or reads past the shorter
       buffer. */
    same = der != NULL && fileSize == size && memcmp(der, bytes, size) == 0;
    free(der);
  }
  return same;
}

static int check(const char* dbPath, char** files) {
  /* Same order as the files on the command line: CERT, REQ, CRL, BIG. Class 2 appears twice, hence
     the two rows expected for it below. */
  static const int classes[4] = {2, 3, 6, 2};
  HVyXDB db = 0;
  Rows rows;
  int i;
  recordSetters();
  EXPECT(VyXDB_Open(&db, dbPath, "") == 0 && db != 0, "open");
  for (i = 0; i < 4; ++i) {
    uint32_t size = 0;
    unsigned char* der = readFile(files[i], &size);
    EXPECT(der != NULL, "fixture readable");
    if (der == NULL) continue;
    EXPECT(VyXDB_PutX509Object(db, classes[i], der, size, 0) == 0, "store an object");
    free(der);
  }
  /* Every stored object, read back through its descriptor and key. */
  for (i = 0; i < 3; ++i) {
    static const int kinds[3] = {2, 3, 6};
    int k;
    EXPECT(enumerate(db, kinds[i], NULL, &rows) == 0, "enumerate");
    EXPECT(rows.count == (kinds[i] == 2 ? 2 : 1), "one row per stored object");
    for (k = 0; k < rows.count && k < 8; ++k) {
      /* size goes in as the buffer's capacity and comes back as the object's length. When the
         buffer is too small, the call answers 0xC0800006 and puts the needed length in size, which
         the second malloc uses. */
      uint32_t size = 16384;
      unsigned char* buffer = (unsigned char*)malloc(size);
      uint32_t rc = VyXDB_GetX509Object(db, kinds[i], rows.keys[k], buffer, &size, 0);
      if (rc == 0xC0800006u) { /* the big object: one more round with the size asked for */
        free(buffer);
        buffer = (unsigned char*)malloc(size);
        EXPECT(size > 16384, "the size needed is reported");
        rc = VyXDB_GetX509Object(db, kinds[i], rows.keys[k], buffer, &size, 0);
      }
      EXPECT(rc == 0, "read an object back");
      EXPECT(rc == 0 && sameAsAFile(buffer, size, files), "the bytes read back are the file's");
      printf("%d %s %u\n", kinds[i], rows.keys[k], size);
      free(buffer);
    }
  }
  {
    TVyXObjectRec pattern, desc;
    __VyX_CDSTUBigNum id;
    int found = 0;
    uint32_t size = 0;
    VyXRec_Clear(&pattern);
    VyXRec_setSubjectCommonName(&pattern, "test*");
    EXPECT(VyXDB_SearchCertificates(db, &pattern, countKey, &found, 0, 1) == 0 && found == 1,
           "search finds the test certificate ignoring case");
    /* countKey only adds, so the total has to be reset between searches. */
    found = 0;
    EXPECT(VyXDB_SearchCertificates(db, &pattern, countKey, &found, 0, 0) == 0 && found == 0,
           "a case-sensitive search does not");
    EXPECT(enumerate(db, 2, "Test*", &rows) == 0 && rows.count == 1, "enumerate with a mask");
    memset(&id, 0, sizeof id);
    /* Turns the hexadecimal key text into bytes, two digits at a time: "3A0F" gives 0x3A, 0x0F and
       length 2. The bound of 255 keeps the length within its single byte, and an empty key ends
       the loop at once. */
    for (i = 0; rows.keys[0][2 * i] != 0 && i < 255; ++i) {
      unsigned v = 0;
      sscanf(rows.keys[0] + 2 * i, "%2x", &v);
      id.data[i] = (uint8_t)v;
    }
    id.length = (uint8_t)i;
    /* A NULL buffer with size 0 serves as a length query: the too-small code is the expected
       answer, together with a nonzero size. */
    EXPECT(VyXDB_GetCertificate(db, &id, NULL, &size, 0) == 0xC0800006u && size > 0,
           "a certificate by its counted key identifier");
    EXPECT(VyXDB_GetCertificateDescriptor(db, &id, &desc, 0) == 0 &&
               strcmp(desc.SubjectCommonName, "Test CA") == 0 && desc.ObjectClass == 2,
           "its descriptor");
  }
  /* Refills rows with the request, whose key the deletion below needs; until here rows held the
     certificate found by mask. */
  EXPECT(enumerate(db, 3, NULL, &rows) == 0 && rows.count == 1, "the request is there");
  {
    TVyXObjectRec req;
    uint32_t size = 0;
    VyXRec_Clear(&req);
    req.ObjectClass = 3;
    VyXRec_setSubjectKeyID(&req, rows.keys[0]);
    EXPECT(deleteDBX509Object(db, &req) == 0, "delete the request");
    /* The code must differ from the 0xC0800006 that a short buffer gives, so the NULL buffer
       cannot pass for a missing object. */
    EXPECT(VyXDB_GetX509Object(db, 3, rows.keys[0], NULL, &size, 0) == 0xC0B01004u, "the request is gone");
  }
  EXPECT(VyXDB_Close(db) == 0, "close");
  EXPECT(VyXDB_Close(db) == 0xC080001Du, "a second close is refused");
  return failures == 0 ? 0 : 1;
}

/* Stores bare records with no DER object behind them. A failed store is reported and the loop
   carries on with the next key. */
static int writeRows(const char* dbPath, const char* prefix, int n) {
  HVyXDB db = 0;
  int i;
  if (VyXDB_Open(&db, dbPath, "") != 0) return 2;
  for (i = 0; i < n; ++i) {
    TVyXObjectRec rec;
    char key[64];
    /* Prefix "A" with n = 11 ends at "A10", which is also the first key of prefix "A1", so such
       runs overlap. Keys are cut at 63 characters, and a long prefix would lose its number. */
    snprintf(key, sizeof key, "%s%d", prefix, i);
    VyXRec_Clear(&rec);
    rec.ObjectClass = 2;
    VyXRec_setSubjectKeyID(&rec, key);
    VyXRec_setSubjectCommonName(&rec, prefix);
    VyXRec_setStatus(&rec, 0x2001);
    if (putRecordIntoBase(db, &rec) != 0) {
      printf("FAIL: store %s\n", key);
      ++failures;
    }
  }
  VyXDB_Close(db);
  return failures == 0 ? 0 : 1;
}

static int collectKeys(void* data, const TVyXObjectRec* rec) {
  (void)data;
  printf(" %s", rec->SubjectKeyID);
  return 0;
}

static int enumerateXmlFilters(const char* dbPath, const char* xmlFile, int n) {
  HVyXDB db = 0;
  int i;
  if (VyXDB_Open(&db, dbPath, "") != 0) return 2;
  for (i = 0; i < n; ++i) {
    TVyXObjectRec filter;
    TVyXDBDateRanges ranges;
    int32_t kind = 0;
    uint32_t rc = VyXDB_LoadFilter(xmlFile, i, &filter, &ranges, &kind);
    EXPECT(rc == 0, "load a filter");
    if (rc != 0) continue;
    /* collectKeys prints its keys during the enumeration, between this text and the newline, which
       keeps a filter's rows on one line. A filter that fails to load gets no such line. */
    printf("filter %d", i);
    EXPECT(doEnumDBX509Objects(db, &filter, collectKeys, NULL, kind, 0, &ranges) == 0, "enumerate by a filter");
    printf("\n");
  }
  EXPECT(VyXDB_LoadFilter(xmlFile, n, NULL, NULL, NULL) == 0xC0800005u, "no record to fill");
  VyXDB_Close(db);
  return failures == 0 ? 0 : 1;
}

/* For check, argv + 3 skips the program, mode and database, leaving the four object files. atoi
   turns a non-numeric N into 0, so the loops then do nothing. */
int main(int argc, char** argv) {
  if (argc == 7 && strcmp(argv[1], "check") == 0) return check(argv[2], argv + 3);
  if (argc == 5 && strcmp(argv[1], "write") == 0) return writeRows(argv[2], argv[3], atoi(argv[4]));
  if (argc == 5 && strcmp(argv[1], "filter") == 0) return enumerateXmlFilters(argv[2], argv[3], atoi(argv[4]));
  fprintf(stderr, "usage: check DB CERT REQ CRL BIG | write DB PREFIX N | filter DB XML N\n");
  return 2;
}
