// A PKCS#11 module for the token fuzz target: one slot holding a token, one
// session, a private key (handle 1) and a public key (handle 2). What
// C_GetAttributeValue answers for an attribute is what the target set: the
// result and length of a size query, the result, length and bytes of a
// value read. A length may be anything, also more than the buffer the
// caller gave; the module itself never writes past that buffer. An
// attribute not set is answered as the standard says: unavailable. Finds
// return the key of the class searched for, once.
#include <p11-kit/pkcs11.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr CK_SLOT_ID kSlot = 1;
constexpr CK_SESSION_HANDLE kSession = 1;
constexpr CK_OBJECT_HANDLE kPrivateKey = 1;
constexpr CK_OBJECT_HANDLE kPublicKey = 2;

struct Answer {
  CK_RV sizeResult;
  CK_ULONG sizeLength;
  CK_RV readResult;
  CK_ULONG readLength;
  std::vector<unsigned char> bytes;
};

std::map<std::pair<CK_OBJECT_HANDLE, CK_ATTRIBUTE_TYPE>, Answer> answers;
std::vector<CK_OBJECT_HANDLE> found;

void padded(unsigned char* field, size_t size, const char* text) {
  memset(field, ' ', size);
  memcpy(field, text, std::min(size, strlen(text)));
}

CK_RV initialize(void*) { return CKR_OK; }
CK_RV finalize(void*) { return CKR_OK; }

CK_RV getInfo(CK_INFO* info) {
  memset(info, 0, sizeof *info);
  info->cryptokiVersion = {2, 40};
  padded(info->manufacturerID, sizeof info->manufacturerID, "fuzz");
  padded(info->libraryDescription, sizeof info->libraryDescription, "answer token");
  return CKR_OK;
}

CK_RV getSlotList(CK_BBOOL, CK_SLOT_ID* list, CK_ULONG* count) {
  if (list != nullptr) {
    if (*count < 1) {
      *count = 1;
      return CKR_BUFFER_TOO_SMALL;
    }
    list[0] = kSlot;
  }
  *count = 1;
  return CKR_OK;
}

CK_RV getSlotInfo(CK_SLOT_ID id, CK_SLOT_INFO* info) {
  if (id != kSlot) return CKR_SLOT_ID_INVALID;
  memset(info, 0, sizeof *info);
  padded(info->slotDescription, sizeof info->slotDescription, "slot");
  padded(info->manufacturerID, sizeof info->manufacturerID, "fuzz");
  info->flags = CKF_TOKEN_PRESENT;
  return CKR_OK;
}

CK_RV getTokenInfo(CK_SLOT_ID id, CK_TOKEN_INFO* info) {
  if (id != kSlot) return CKR_SLOT_ID_INVALID;
  memset(info, 0, sizeof *info);
  padded(info->label, sizeof info->label, "answers");
  padded(info->manufacturerID, sizeof info->manufacturerID, "fuzz");
  padded(info->model, sizeof info->model, "double");
  padded(info->serialNumber, sizeof info->serialNumber, "0001");
  info->flags = CKF_TOKEN_INITIALIZED | CKF_USER_PIN_INITIALIZED;
  return CKR_OK;
}

CK_RV openSession(CK_SLOT_ID id, CK_FLAGS, void*, CK_NOTIFY, CK_SESSION_HANDLE* session) {
  if (id != kSlot) return CKR_SLOT_ID_INVALID;
  *session = kSession;
  return CKR_OK;
}

CK_RV closeSession(CK_SESSION_HANDLE) { return CKR_OK; }
CK_RV closeAllSessions(CK_SLOT_ID) { return CKR_OK; }

CK_RV getSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO* info) {
  if (session != kSession) return CKR_SESSION_HANDLE_INVALID;
  memset(info, 0, sizeof *info);
  info->slotID = kSlot;
  info->state = CKS_RO_USER_FUNCTIONS;
  info->flags = CKF_SERIAL_SESSION;
  return CKR_OK;
}

CK_RV getAttributeValue(CK_SESSION_HANDLE, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* attributes, CK_ULONG count) {
  CK_RV result = CKR_OK;
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_ATTRIBUTE& a = attributes[i];
    const auto it = answers.find({object, a.type});
    CK_RV rv;
    if (it == answers.end()) {
      a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
      rv = CKR_ATTRIBUTE_TYPE_INVALID;
    } else if (a.pValue == nullptr) {
      a.ulValueLen = it->second.sizeLength;
      rv = it->second.sizeResult;
    } else {
      // An empty answer has no bytes to copy (and no pointer to copy from).
      const size_t copied = std::min<size_t>(a.ulValueLen, it->second.bytes.size());
      if (copied != 0) memcpy(a.pValue, it->second.bytes.data(), copied);
      a.ulValueLen = it->second.readLength;
      rv = it->second.readResult;
    }
    if (rv != CKR_OK && result == CKR_OK) result = rv;
  }
  return result;
}

CK_RV findObjectsInit(CK_SESSION_HANDLE, CK_ATTRIBUTE* search, CK_ULONG count) {
  found.clear();
  for (CK_ULONG i = 0; i < count; ++i)
    if (search[i].type == CKA_CLASS && search[i].pValue != nullptr && search[i].ulValueLen == sizeof(CK_OBJECT_CLASS)) {
      CK_OBJECT_CLASS wanted;
      memcpy(&wanted, search[i].pValue, sizeof wanted);
      if (wanted == CKO_PRIVATE_KEY) found.push_back(kPrivateKey);
      if (wanted == CKO_PUBLIC_KEY) found.push_back(kPublicKey);
    }
  return CKR_OK;
}

CK_RV findObjects(CK_SESSION_HANDLE, CK_OBJECT_HANDLE* objects, CK_ULONG room, CK_ULONG* count) {
  *count = std::min<CK_ULONG>(room, found.size());
  std::copy(found.begin(), found.begin() + static_cast<long>(*count), objects);
  found.erase(found.begin(), found.begin() + static_cast<long>(*count));
  return CKR_OK;
}

CK_RV findObjectsFinal(CK_SESSION_HANDLE) {
  found.clear();
  return CKR_OK;
}

CK_RV getMechanismList(CK_SLOT_ID, CK_MECHANISM_TYPE*, CK_ULONG* count) {
  *count = 0;
  return CKR_OK;
}

CK_FUNCTION_LIST functions = [] {
  CK_FUNCTION_LIST f{};
  f.version = {2, 40};
  f.C_Initialize = initialize;
  f.C_Finalize = finalize;
  f.C_GetInfo = getInfo;
  f.C_GetSlotList = getSlotList;
  f.C_GetSlotInfo = getSlotInfo;
  f.C_GetTokenInfo = getTokenInfo;
  f.C_GetMechanismList = getMechanismList;
  f.C_OpenSession = openSession;
  f.C_CloseSession = closeSession;
  f.C_CloseAllSessions = closeAllSessions;
  f.C_GetSessionInfo = getSessionInfo;
  f.C_GetAttributeValue = getAttributeValue;
  f.C_FindObjectsInit = findObjectsInit;
  f.C_FindObjects = findObjects;
  f.C_FindObjectsFinal = findObjectsFinal;
  return f;
}();

}  // namespace

extern "C" {

__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
  *list = &functions;
  return CKR_OK;
}

// The target's side: the answers of the next exchanges.
__attribute__((visibility("default"))) void vy_p11_answers_clear() { answers.clear(); }

__attribute__((visibility("default"))) void vy_p11_answer(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type,
                                                          CK_RV sizeResult, CK_ULONG sizeLength, CK_RV readResult,
                                                          CK_ULONG readLength, const void* bytes, CK_ULONG count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  answers[{object, type}] = Answer{sizeResult, sizeLength, readResult, readLength, {p, p + count}};
}

}  // extern "C"
