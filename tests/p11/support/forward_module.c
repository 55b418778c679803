/* A PKCS#11 module for tests: every call goes to the target module (SoftHSM2),
 * except where a test injected a return value for a function or changed the
 * token flags that C_GetTokenInfo reports, and except DSTU 4145 keys, which
 * SoftHSM2 cannot hold and the module keeps itself (forward_dstu.cpp). Built a second time with
 * VY_FORWARD_HSM, it also exports CA_Connect, CA_CheckConnect and
 * CA_Disconnect, records the address CA_Connect was given, and initialises
 * the target from CA_Connect as an HSM client library would. */
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>
#include <stdatomic.h>
#include <string.h>
#include <time.h>

static CK_FUNCTION_LIST* target;
/* The target under the module's own DSTU 4145 key layer (forward_dstu.cpp). */
static CK_FUNCTION_LIST inner;
static CK_FUNCTION_LIST list;

void fwd_dstu_install(CK_FUNCTION_LIST* list);

/* One injected return value per function name, for the next `count` calls. */
#define MAX_INJECTIONS 8
static struct {
  char function[32];
  CK_RV rv;
  int count;
} injections[MAX_INJECTIONS];
static CK_FLAGS flagsSet, flagsCleared;
/* The next this many slot-count queries report one slot less, as if a token came in before the list is read. */
static int underReportedCounts;

void fwd_inject(const char* function, CK_RV rv, int count) {
  for (int i = 0; i < MAX_INJECTIONS; ++i) {
    if (injections[i].count == 0 || strcmp(injections[i].function, function) == 0) {
      strncpy(injections[i].function, function, sizeof injections[i].function - 1);
      injections[i].rv = rv;
      injections[i].count = count;
      return;
    }
  }
}

void fwd_release(void);

void fwd_clear(void) {
  memset(injections, 0, sizeof injections);
  flagsSet = flagsCleared = 0;
  underReportedCounts = 0;
  fwd_release();
}

void fwd_under_report_slots(int times) { underReportedCounts = times; }

/* A function held by a test: its calls wait until the test releases them (a
 * slow token, made deterministic). */
static char heldFunction[32];
static atomic_int holding;
static atomic_int heldCalls;

void fwd_hold(const char* function) {
  strncpy(heldFunction, function, sizeof heldFunction - 1);
  atomic_store(&heldCalls, 0);
  atomic_store(&holding, 1);
}

void fwd_release(void) { atomic_store(&holding, 0); }

/* How many calls of the held function have come since fwd_hold. */
int fwd_held_calls(void) { return atomic_load(&heldCalls); }

static void waitWhileHeld(const char* function) {
  if (!atomic_load(&holding) || strcmp(heldFunction, function) != 0) return;
  atomic_fetch_add(&heldCalls, 1);
  const struct timespec pause = {0, 2000000};
  while (atomic_load(&holding)) nanosleep(&pause, NULL);
}

void fwd_token_flags(CK_FLAGS set, CK_FLAGS cleared) {
  flagsSet = set;
  flagsCleared = cleared;
}

static int injected(const char* function, CK_RV* rv) {
  waitWhileHeld(function);
  for (int i = 0; i < MAX_INJECTIONS; ++i) {
    if (injections[i].count > 0 && strcmp(injections[i].function, function) == 0) {
      --injections[i].count;
      *rv = injections[i].rv;
      return 1;
    }
  }
  return 0;
}

static int loadTarget(void) {
  if (target != NULL) return 1;
  void* module = dlopen(VY_FORWARD_TARGET, RTLD_NOW | RTLD_LOCAL);
  if (module == NULL) return 0;
  CK_C_GetFunctionList get = (CK_C_GetFunctionList)dlsym(module, "C_GetFunctionList");
  if (get == NULL || get(&target) != CKR_OK) {
    target = NULL;
    return 0;
  }
  inner = *target;
  fwd_dstu_install(&inner);
  return 1;
}

static CK_RV fwdInitialize(void* args) {
  CK_RV rv;
  if (injected("C_Initialize", &rv)) return rv;
  return inner.C_Initialize(args);
}

static CK_RV fwdGetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* info) {
  CK_RV rv;
  if (injected("C_GetTokenInfo", &rv)) return rv;
  rv = inner.C_GetTokenInfo(slot, info);
  if (rv == CKR_OK && info != NULL) info->flags = (info->flags | flagsSet) & ~flagsCleared;
  return rv;
}

static CK_RV fwdLogin(CK_SESSION_HANDLE session, CK_USER_TYPE user, unsigned char* pin, unsigned long len) {
  CK_RV rv;
  if (injected("C_Login", &rv)) return rv;
  return inner.C_Login(session, user, pin, len);
}

static CK_RV fwdSetPIN(CK_SESSION_HANDLE session, unsigned char* oldPin, unsigned long oldLen, unsigned char* newPin,
                       unsigned long newLen) {
  CK_RV rv;
  if (injected("C_SetPIN", &rv)) return rv;
  return inner.C_SetPIN(session, oldPin, oldLen, newPin, newLen);
}

static CK_RV fwdGetSlotList(unsigned char present, CK_SLOT_ID* ids, unsigned long* count) {
  CK_RV rv;
  if (injected("C_GetSlotList", &rv)) return rv;
  rv = inner.C_GetSlotList(present, ids, count);
  if (ids == NULL && rv == CKR_OK && count != NULL && *count > 0 && underReportedCounts > 0) {
    --underReportedCounts;
    --*count;
  }
  return rv;
}

static CK_RV fwdSetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* attributes,
                                  unsigned long count) {
  CK_RV rv;
  if (injected("C_SetAttributeValue", &rv)) return rv;
  return inner.C_SetAttributeValue(session, object, attributes, count);
}

static CK_RV fwdCreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE* attributes, unsigned long count,
                             CK_OBJECT_HANDLE* object) {
  CK_RV rv;
  if (injected("C_CreateObject", &rv)) return rv;
  return inner.C_CreateObject(session, attributes, count, object);
}

static CK_RV fwdDestroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
  CK_RV rv;
  if (injected("C_DestroyObject", &rv)) return rv;
  return inner.C_DestroyObject(session, object);
}

static CK_RV fwdGenerateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_ATTRIBUTE* publicTemplate,
                                unsigned long publicCount, CK_ATTRIBUTE* privateTemplate, unsigned long privateCount,
                                CK_OBJECT_HANDLE* publicKey, CK_OBJECT_HANDLE* privateKey) {
  CK_RV rv;
  if (injected("C_GenerateKeyPair", &rv)) return rv;
  return inner.C_GenerateKeyPair(session, mechanism, publicTemplate, publicCount, privateTemplate, privateCount,
                                 publicKey, privateKey);
}

static CK_RV fwdInitToken(CK_SLOT_ID slot, unsigned char* pin, unsigned long len, unsigned char* label) {
  CK_RV rv;
  if (injected("C_InitToken", &rv)) return rv;
  return inner.C_InitToken(slot, pin, len, label);
}

static CK_RV fwdFindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE* attributes, unsigned long count) {
  CK_RV rv;
  if (injected("C_FindObjectsInit", &rv)) return rv;
  return inner.C_FindObjectsInit(session, attributes, count);
}

static CK_RV fwdCloseAllSessions(CK_SLOT_ID slot) {
  CK_RV rv;
  if (injected("C_CloseAllSessions", &rv)) return rv;
  return inner.C_CloseAllSessions(slot);
}

static CK_RV fwdFinalize(void* reserved) {
  /* The target is shared with other users in the process: it stays initialised. */
  (void)reserved;
  return CKR_OK;
}

CK_RV C_GetFunctionList(CK_FUNCTION_LIST** out) {
  if (out == NULL) return CKR_ARGUMENTS_BAD;
  if (!loadTarget()) return CKR_GENERAL_ERROR;
  list = inner;
  list.C_Initialize = fwdInitialize;
  list.C_Finalize = fwdFinalize;
  list.C_GetTokenInfo = fwdGetTokenInfo;
  list.C_Login = fwdLogin;
  list.C_SetPIN = fwdSetPIN;
  list.C_GetSlotList = fwdGetSlotList;
  list.C_SetAttributeValue = fwdSetAttributeValue;
  list.C_CreateObject = fwdCreateObject;
  list.C_DestroyObject = fwdDestroyObject;
  list.C_GenerateKeyPair = fwdGenerateKeyPair;
  list.C_InitToken = fwdInitToken;
  list.C_FindObjectsInit = fwdFindObjectsInit;
  list.C_CloseAllSessions = fwdCloseAllSessions;
  *out = &list;
  return CKR_OK;
}

#ifdef VY_FORWARD_HSM
static char connectAddress[256];
static int connectCalls;
static int addressGiven;

/* The address of the last CA_Connect ("" for a null address) and how often it ran. */
const char* fwd_connect_address(int* given) {
  if (given != NULL) *given = addressGiven;
  return connectAddress;
}
int fwd_connect_calls(void) { return connectCalls; }

CK_RV CA_Connect(const char* address) {
  CK_RV rv;
  ++connectCalls;
  addressGiven = address != NULL;
  strncpy(connectAddress, address != NULL ? address : "", sizeof connectAddress - 1);
  if (injected("CA_Connect", &rv)) return rv;
  if (!loadTarget()) return CKR_GENERAL_ERROR;
  CK_C_INITIALIZE_ARGS args;
  memset(&args, 0, sizeof args);
  args.flags = CKF_OS_LOCKING_OK;
  rv = inner.C_Initialize(&args);
  return rv == CKR_CRYPTOKI_ALREADY_INITIALIZED ? CKR_OK : rv;
}

CK_RV CA_CheckConnect(void) {
  CK_RV rv;
  if (injected("CA_CheckConnect", &rv)) return rv;
  return CKR_OK;
}

CK_RV CA_Disconnect(void) { return CKR_OK; }
#endif
