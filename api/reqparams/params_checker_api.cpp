// The checker's C interface: each handle stands for a crypto template with
// its checker. Handles are masked ids of a process-wide table of live
// objects, so a forged or stale handle is refused without touching memory.
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "api/flatapi/VyX509API.h"
#include "api/flatapi/flat_export.h"
#include "api/reqparams/params_checker.h"
#include "core/common/result_codes.h"
#include "core/json/json_parser.h"
#include "core/p12template/p12_template.h"
#include "core/routines/shared_routines.h"

namespace {

// XORed onto a running counter to make each handle: the first object gets 1 ^ 0x5C3A9E71 =
// 0x5C3A9E70, the second 0x5C3A9E73. The mask only changes how a handle looks; whether it is
// accepted depends on the table lookup alone.
constexpr uint32_t kPchkHandleMask = 0x5C3A9E71u;
// Room for the dotted text of a profile identifier, without the terminating zero that
// enumPchkProfiles adds to the buffer size.
constexpr int kPchkProfileOidChars = 128;

// A template whose every read leaves an empty checker.
class TVyXP12APITemplate final : public TVyXP12Template {
 public:
  // The checker's fields were read for the previous template, so they are dropped before decoding
  // starts: a failed read must not leave them behind either.
  const unsigned char* d2i(const unsigned char* data, unsigned length) override {
    checker.clear();
    return TVyXP12Template::d2i(data, length);
  }
  TCJSAPIParsChecker checker;
};

// The lock guards both the map and lastId. The map holds shared pointers so that a call already
// working on an object can finish after the handle has been destroyed.
struct PchkHandleTable {
  std::mutex lock;
  std::unordered_map<HVyXPChk, std::shared_ptr<TVyXP12APITemplate>> live;
  uint32_t lastId = 0;
};

// Built on first use; the initialisation of a function-local static is thread-safe, so two first
// calls still share one table.
PchkHandleTable& pchkHandles() {
  static PchkHandleTable* table = new PchkHandleTable;  // handles may be used up to process exit
  return *table;
}

HVyXPChk addPchkObject(std::shared_ptr<TVyXP12APITemplate> object) {
  PchkHandleTable& t = pchkHandles();
  std::lock_guard<std::mutex> hold(t.lock);
  HVyXPChk handle = 0;
  // Zero stands for "no handle" and comes up when the counter equals the mask, so that step is
  // skipped. After the counter wraps round, handles still in use are skipped too.
  do handle = ++t.lastId ^ kPchkHandleMask;
  while (handle == 0 || t.live.count(handle) != 0);
  t.live.emplace(handle, std::move(object));
  return handle;
}

// Copies the shared pointer under the lock and lets the lock go on return, so long work and
// callbacks run without holding up other handles.
std::shared_ptr<TVyXP12APITemplate> pchkObject(HVyXPChk handle) {
  PchkHandleTable& t = pchkHandles();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.live.find(handle);
  return it == t.live.end() ? nullptr : it->second;
}

// Runs f with the handle's object; no exception leaves the interface.
template <class F>
uint32_t withPchk(HVyXPChk handle, F f) {
  try {
    // This local copy keeps the object alive for the whole of f, even when another thread, or a
    // callback inside f, destroys the handle meanwhile.
    const std::shared_ptr<TVyXP12APITemplate> object = pchkObject(handle);
    return object == nullptr ? vyrc::kInvalidHandle : f(*object);
  } catch (...) {
    return vyrc::kOperationFailed;
  }
}

// Common path of the two create functions: the object enters the table only after decode has
// answered 0. On a failure the caller's handle stays 0 and the half-read object is freed here.
template <class Decode>
uint32_t createPchk(HVyXPChk* out, Decode decode) {
  try {
    if (out == nullptr) return vyrc::kParameterMissing;
    *out = 0;
    auto object = std::make_shared<TVyXP12APITemplate>();
    const uint32_t rc = decode(object.get());
    if (rc != 0) return rc;
    *out = addPchkObject(std::move(object));
    return 0;
  } catch (...) {
    return vyrc::kOperationFailed;
  }
}

// The enumerator passes on a single user pointer, so the caller's callback and its own user value
// travel together in this struct.
struct PchkAlgEnum {
  TVyXPChkAlgCallback callback;
  void* user;
};

// Adapts one crypto parameter set to the caller's callback, which sees only the caption. The
// answer is 0 for every set, whatever the callback does.
unsigned pchkAlgToCaller(const void* user, PKCS12_CRYPTO_PARS* set, PKCS12_PROFILE_TEMPLATE*) {
  const auto* e = static_cast<const PchkAlgEnum*>(user);
  e->callback(getCryptoParsCaption(set).c_str(), e->user);
  return 0;
}

// The caption of a profile from its descriptor; empty when it has none.
std::string descriptorCaption(const TCString& descriptor) {
  // The caption is taken from the first element of the parsed root. Text that fails to parse and a
  // root without elements both give an empty caption, which makes enumPchkProfiles pass the
  // profile over.
  TCJSParser parser;
  if (parser.parse(descriptor.c_str(), static_cast<unsigned>(descriptor.length())) < 0 || parser.root().count() == 0)
    return {};
  return parser.root().at(0)->getStringValue("caption", "");
}

uint32_t enumPchkProfiles(HVyXPChk handle, TVyXP12APITemplate& t, TVyXPChkProfileCallback callback, void* user,
                          bool withDefault) {
  if (callback == nullptr) return vyrc::kParameterMissing;
  for (int i = 0; i < t.profilesCount(); ++i) {
    PKCS12_PROFILE_TEMPLATE* profile = t.profileAt(i);
    if (profile == nullptr) continue;
    char oid[kPchkProfileOidChars + 1] = {};
    // The last argument asks for digits even when OpenSSL knows a name for the identifier;
    // scanProfileID needs the numeric form to find the profile number.
    OBJ_obj2txt(oid, sizeof oid, profile->profile_id, 1);
    const int id = scanProfileID(TCString(oid));
    // A negative number means the identifier is not that of a numbered profile. Profile 0, the
    // default one, is listed only on request.
    if (id < 0 || (id == 0 && !withDefault)) continue;
    TCString descriptor;
    std::string caption;
    // The descriptor comes first. The profile's description is tried only with withDefault and
    // only when there is no descriptor text; a descriptor lacking a caption does not fall back to
    // it.
    if (t.getProfileParamsDescriptor(profile, descriptor) && !descriptor.isEmpty()) {
      caption = descriptorCaption(descriptor);
    } else if (withDefault && profile->description != nullptr) {
      // An ASN.1 string carries its own length and need not end in a zero, so the length is passed
      // explicitly.
      caption.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(profile->description)),
                     static_cast<size_t>(ASN1_STRING_length(profile->description)));
    }
    if (caption.empty()) continue;
    // No table lock is held here, so the callback may call the interface again. A non-zero answer
    // stops the enumeration and becomes the result of the whole call.
    const int rc = callback(handle, id, caption.c_str(), user);
    if (rc != 0) return static_cast<uint32_t>(rc);
  }
  return 0;
}

}  // namespace

std::shared_ptr<TVyXP12Template> pchkTemplate(HVyXPChk handle) { return pchkObject(handle); }

extern "C" uint32_t VyX_PCHK_Create(HVyXPChk* out, const void* der, uint32_t len) {
  return createPchk(out, [&](TVyXP12APITemplate* t) { return d2iP12Template(der, static_cast<int>(len), t); });
}
VYX_UNDERSCORE_ALIAS(VyX_PCHK_Create)

extern "C" uint32_t VyX_PCHK_CreateFromFile(HVyXPChk* out, const char* file) {
  return createPchk(out, [&](TVyXP12APITemplate* t) { return loadP12Template(file, t); });
}
VYX_UNDERSCORE_ALIAS(VyX_PCHK_CreateFromFile)

extern "C" uint32_t VyX_PCHK_Destroy(HVyXPChk handle) {
  PchkHandleTable& t = pchkHandles();
  // Declared outside the locked block so that, if this is the last reference, the template is torn
  // down after the lock is released.
  std::shared_ptr<TVyXP12APITemplate> object;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.live.find(handle);
    if (it == t.live.end()) return vyrc::kInvalidHandle;
    object = std::move(it->second);
    t.live.erase(it);
  }
  return 0;
}
VYX_UNDERSCORE_ALIAS(VyX_PCHK_Destroy)

extern "C" uint32_t VyX_PCHK_SetProfileID(HVyXPChk handle, int profileId) {
  return withPchk(handle, [&](TVyXP12APITemplate& t) -> uint32_t {
    // Choosing the same profile again costs nothing. An empty checker is always read anew, since a
    // matching number alone does not show that fields were loaded.
    if (!t.checker.empty() && t.checker.profileID() == profileId) return 0;
    // Needed because setupParameterList appends: without it the fields of the former profile would
    // stay in the list.
    t.checker.clear();
    return t.checker.initFromTemplate(&t, profileId);
  });
}
VYX_UNDERSCORE_ALIAS(VyX_PCHK_SetProfileID)

extern "C" uint32_t VyX_PCHK_CheckParamString(HVyXPChk handle, const char* params, char* errBuf, uint32_t errLen) {
  return withPchk(handle,
                  [&](TVyXP12APITemplate& t) { return t.checker.checkParamString(params, errBuf, errLen); });
}
VYX_UNDERSCORE_ALIAS(VyX_PCHK_CheckParamString)

extern "C" uint32_t VyX_PCHK_GetParamList(HVyXPChk handle, char* buf, uint32_t* len, uint32_t kinds, char separator) {
  return withPchk(handle,
                  [&](TVyXP12APITemplate& t) { return t.checker.getParameterList(buf, len, kinds, separator); });
}
VYX_UNDERSCORE_ALIAS(VyX_PCHK_GetParamList)

extern "C" uint32_t VyX_PCHK_GetParamCaption(HVyXPChk handle, const char* name, char* buf, uint32_t len) {
  return withPchk(handle, [&](TVyXP12APITemplate& t) { return t.checker.getParameterCaption(buf, len, name); });
}
VYX_UNDERSCORE_ALIAS(VyX_PCHK_GetParamCaption)

extern "C" uint32_t VyX_PCHK_GetParamDefaultValue(HVyXPChk handle, const char* name, char* buf, uint32_t len) {
  return withPchk(handle, [&](TVyXP12APITemplate& t) { return t.checker.getParameterDefValue(buf, len, name); });
}
VYX_UNDERSCORE_ALIAS(VyX_PCHK_GetParamDefaultValue)

extern "C" uint32_t VyX_PCHK_GetParameterInfo(HVyXPChk handle, const char* name, TVyXParameterInfo* info) {
  return withPchk(handle, [&](TVyXP12APITemplate& t) { return t.checker.getParameterInfo(info, name); });
}
VYX_UNDERSCORE_ALIAS(VyX_PCHK_GetParameterInfo)

extern "C" uint32_t VyX_PCHK_GetProfileStartKeysLifeDays(HVyXPChk handle, int* days) {
  return withPchk(handle, [&](TVyXP12APITemplate& t) -> uint32_t {
    // Before a profile is chosen the checker still holds its preset 14 days, which must not be
    // passed off as the profile's value.
    if (t.checker.empty()) return vyrc::kNotInitialised;
    if (days == nullptr) return vyrc::kParameterMissing;
    *days = t.checker.skLifeDays();
    return 0;
  });
}
VYX_UNDERSCORE_ALIAS(VyX_PCHK_GetProfileStartKeysLifeDays)

extern "C" uint32_t VyX_PCHK_GetDomainParameters(HVyXPChk handle, int profileId, uint32_t kinds, void* buf,
                                                 uint32_t* len) {
  // The profile comes from the argument, not from the one chosen with VyX_PCHK_SetProfileID.
  return withPchk(handle, [&](TVyXP12APITemplate& t) { return getP11GeneratePars(&t, profileId, kinds, buf, len); });
}
VYX_UNDERSCORE_ALIAS(VyX_PCHK_GetDomainParameters)

extern "C" uint32_t _VyX_PCHK_EnumAlgs(HVyXPChk handle, TVyXPChkAlgCallback callback, void* user, int profileId,
                                       int keyAgreement) {
  return withPchk(handle, [&](TVyXP12APITemplate& t) -> uint32_t {
    if (callback == nullptr) return vyrc::kParameterMissing;
    const PchkAlgEnum e{callback, user};
    // The last argument is true for signing sets, so keyAgreement = 0 lists those and any other
    // value lists the key-agreement sets.
    t.enumProfileCryptopars(pchkAlgToCaller, &e, profileId, keyAgreement == 0);
    return 0;
  });
}

extern "C" uint32_t VyX_PCHK_EnumProfiles(HVyXPChk handle, TVyXPChkProfileCallback callback, void* user,
                                          int withDefault) {
  return withPchk(handle,
                  [&](TVyXP12APITemplate& t) { return enumPchkProfiles(handle, t, callback, user, withDefault != 0); });
}
VYX_UNDERSCORE_ALIAS(VyX_PCHK_EnumProfiles)
