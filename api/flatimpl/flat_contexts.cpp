// The context family of the flat C interface: a context is a container
// handle whose calls are traced (mask 512) and which may hold an object
// database; objects of the container by key type, as views, records and
// rights; the container's certificates by identifier text; extensions;
// the update bracket.
#include <openssl/objects.h>

#include <memory>
#include <string>

#include "api/csp/library_services.h"
#include "api/db/db_descriptor.h"
#include "api/db/object_rec.h"
#include "api/devices/password_dialogs.h"
#include "api/flatapi/flat_export.h"
#include "api/flatimpl/ctx_objects.h"
#include "api/flatimpl/flat_handles.h"
#include "core/common/result_codes.h"
#include "core/common/shared_texts.h"
#include "core/container/keys_context.h"
#include "core/ext/x509v3_ext.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/objects/class_table.h"
#include "core/x509/x509_cert.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/textutil.h"
#include "rtl/translate.h"

namespace {

constexpr uint64_t kCtxTraceMask = 512;
// The last key type the rights calls take, and the last of all.
constexpr int kCtxRightsKeyTypes = VYX_CTX_ROOT_CERT;
// Both limits go to objectOfKeyType as the last key type it may accept: views and records use this
// wider one, the rights calls stop at kCtxRightsKeyTypes.
constexpr int kCtxAllKeyTypes = VYX_CTX_NEXT_AGREEMENT_CERT;
// Eight bytes are sixteen hex digits, so a text of fourteen digits (7 bytes) is refused.
constexpr int kCtxMinIdentifierBytes = 8;

// Hands a text out: with *length above its length the text and its zero are
// copied; otherwise *length becomes the size needed.
uint32_t copyString(const TCString& text, char* buffer, uint32_t* length) {
  // The length is both input and output, so no call can do without it, not even one that only asks
  // for the size.
  if (length == nullptr) return vyrc::kParameterMissing;
  const uint32_t size = static_cast<uint32_t>(text.length());
  // The comparison is strict because the closing zero needs a byte too. A text of 5 characters
  // needs 6: with *length 6 it is copied and *length stays 6, with *length 5 nothing is copied and
  // *length becomes 6.
  if (size < *length) {
    if (buffer != nullptr) {
      std::memcpy(buffer, text.c_str(), size + 1);
      *length = size + 1;
    }
    return 0;
  }
  *length = size + 1;
  // A null buffer here is a question for the size and succeeds. A caller who asks should start
  // with *length 0, since no text size is below 0 and this branch is then certain to be reached.
  return buffer != nullptr ? vyrc::kBufferTooSmall : 0;
}

// Fills the caller's record in two steps, object to database row and row to record, so that an
// object from a container or from plain bytes is described in the same form as a stored one. No
// database is touched. Callers check the record's size first with vyxRecordTooSmall, since nothing
// here does.
uint32_t describeCtxObject(TVyX509Base& object, TVyXObjectRec* rec) {
  TVyXDBDescriptor row;
  row.assignObject(&object, 0, 0, 0, nullptr);
  objectInfo2ObjectRec(row, rec);
  return 0;
}

// An object of the class decoded from the bytes.
uint32_t decodeCtxObject(const void* der, uint32_t length, int classType, std::unique_ptr<TVyX509Base>& out) {
  // The class number chooses which object is built; a number the class table cannot build gives
  // null and is reported apart from bad bytes.
  out.reset(buildVyXBase(classType));
  if (out == nullptr) return vyrc::kWrongObjectType;
  // Null bytes count as a decoding failure. The half-built object is dropped, so out holds an
  // object exactly when the result is 0, and callers may dereference it after checking the code
  // alone.
  if (der == nullptr || out->d2i(static_cast<const unsigned char*>(der), static_cast<int>(length)) == nullptr) {
    out.reset();
    return vyrc::kAsn1DecodeFailed;
  }
  return 0;
}

// The class number given to the decoder by the calls that take certificate bytes and have no class
// parameter.
constexpr int kCtxCertificateClass = 2;

// The identifier text as a counted identifier of at least 8 bytes.
uint32_t ctxIdentifierFromText(const char* hex, __VyX_CDSTUBigNum& id) {
  // Clearing the whole structure first leaves the bytes after the identifier zero, and the length
  // zero when the text is refused.
  std::memset(&id, 0, sizeof id);
  // A null text becomes -1 and so fails the same minimum check as a text that is malformed or too
  // short.
  const int n = hex == nullptr ? -1 : hex2bin(hex, id.data, sizeof id.data);
  if (n < kCtxMinIdentifierBytes) return vyrc::kParseError;
  id.length = static_cast<uint8_t>(n);
  return 0;
}

}  // namespace

extern "C" {

// The trace reads the handle after the creation, so that the new value is logged; a null ctx is
// traced as 0.
uint32_t VyX_CreateCtx(HVyXCnt* ctx) {
  const uint32_t rc = VyX_CreateCnt(ctx, 0);
  csOutDbgText(kCtxTraceMask, "VyX_CreateCtx, hCtx:%p\n", vyxTraced(ctx ? *ctx : 0));
  return rc;
}

uint32_t VyX_DuplicateCtx(HVyXCnt* dst, HVyXCnt src) {
  const uint32_t rc = VyX_DuplicateCnt(dst, src);
  csOutDbgText(kCtxTraceMask, "VyX_DuplicateCtx, hSrc:%p, hDst:%p\n", vyxTraced(src),
               vyxTraced(dst ? *dst : 0));
  return rc;
}

// Closes the context's database, if it has one, and then destroys the container handle. The
// database handle is kept in the csp object, so it has to be read and closed while that object
// still exists.
uint32_t VyX_DestroyCtx(HVyXCnt ctx) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    csOutDbgText(kCtxTraceMask, "VyX_DestroyCtx, hCtx:%p, csp->hDBCtx:%X\n", vyxTraced(ctx),
                 csp.dbHandle());
    if (csp.dbHandle() != 0) {
      VyXDB_Close(csp.dbHandle());
      // The stored handle is cleared right after closing, so a container that outlives this call
      // no longer refers to a closed database.
      csp.setDbHandle(0);
    }
    // This must stay the last step: csp may be gone once the handle is destroyed and must not be
    // used after it.
    return VyX_DestroyCnt(ctx);
  });
}

// Loads the container and then activates its default new keys. The prompt callback has to be
// registered before the load, which is where a password could be asked for.
uint32_t VyX_LoadCtx(HVyXCnt ctx, const char* name, const char* password) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    // No password dialog appears while the library loads containers for a caller.
    registerGPCBK(refusePassPrompt, nullptr);
    const uint32_t rc = csp.load(name, password);
    csOutDbgText(kCtxTraceMask, "VyX_LoadCtx, hCtx:%p, path2cnt:%s, csp::load() result:%X\n",
                 vyxTraced(ctx), name == nullptr ? "" : name, rc);
    // Codes below kErrorBase are not errors, so loading goes on past them; the caller then
    // receives the activation's result and finds the load's own code only in the trace.
    if (rc >= vyrc::kErrorBase) return rc;
    return csp.VyX_ActivateDefaultNewKeys(true);
  });
}

// Further arguments are accepted and ignored; only the handle reaches VyX_DecodeCnt.
uint32_t VyX_DecodeCtx(HVyXCnt ctx, ...) { return VyX_DecodeCnt(ctx); }

// Kept callable with whatever arguments a caller passes, but it does no work and leaves them
// untouched.
uint32_t VyX_GenerateKeys(HVyXCnt, ...) { return vyrc::kNotSupported; }

uint32_t VyX_GetX509Object(HVyXCnt ctx, void* buffer, uint32_t* length, int32_t kind) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) { return csp.VyX_GetX509Object(buffer, length, kind); });
}

// Finds the container's object for the key type, renders it as text and hands that out by
// copyString's rules. The text is rendered anew on each call, so a caller who asks for the size
// first pays for the rendering twice.
uint32_t VyX_GetX509ObjectView(HVyXCnt ctx, char* text, uint32_t* length, int32_t keyType, int32_t printForm) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    csOutDbgText(kCtxTraceMask, "VyX_GetX509ObjectView, hCtx:%p, keyType:%d, printForm:%d\n",
                 vyxTraced(ctx), keyType, printForm);
    TVyXKeyTypeObject o;
    const uint32_t rc = objectOfKeyType(csp, keyType, kCtxAllKeyTypes, o);
    if (rc != 0) return rc;
    TCString view;
    o.object->getView(view, printForm != 0, nullptr);
    return copyString(view, text, length);
  });
}

uint32_t VyX_GetX509ObjectDescriptor(HVyXCnt ctx, TVyXObjectRec* rec, int32_t keyType) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    // The record is checked before the object is looked up, so a record of the wrong size is
    // refused with nothing written into it.
    if (vyxRecordTooSmall(rec)) return vyrc::kIncompatibleParameters;
    csOutDbgText(kCtxTraceMask, "VyX_GetX509ObjectDescriptor, hCtx:%p, keyType:%d\n",
                 vyxTraced(ctx), keyType);
    TVyXKeyTypeObject o;
    const uint32_t rc = objectOfKeyType(csp, keyType, kCtxAllKeyTypes, o);
    return rc != 0 ? rc : describeCtxObject(*o.object, rec);
  });
}

// Works on the caller's bytes alone and needs no context. The object is decoded, rendered and
// dropped, and the text follows copyString's rules for length and buffer.
uint32_t VyX_GetX509ObjectBufView(const void* der, uint32_t length, char* text, uint32_t* textLength,
                                  int32_t classType, int32_t printForm) {
  return vyxGuard([&]() -> uint32_t {
    std::unique_ptr<TVyX509Base> object;
    const uint32_t rc = decodeCtxObject(der, length, classType, object);
    if (rc != 0) return rc;
    TCString view;
    object->getView(view, printForm != 0, nullptr);
    // The view is a text of its own by now, so the decoded object can go before the copy.
    object.reset();
    return copyString(view, text, textLength);
  });
}

uint32_t VyX_GetX509ObjectBufDescriptor(const void* der, uint32_t length, TVyXObjectRec* rec, int32_t classType) {
  return vyxGuard([&]() -> uint32_t {
    if (vyxRecordTooSmall(rec)) return vyrc::kIncompatibleParameters;
    std::unique_ptr<TVyX509Base> object;
    const uint32_t rc = decodeCtxObject(der, length, classType, object);
    return rc != 0 ? rc : describeCtxObject(*object, rec);
  });
}

uint32_t VyX_EnumCertRights(const void* der, uint32_t length, TVyXEnumRightsCallback callback, void* user) {
  return vyxGuard([&]() -> uint32_t {
    std::unique_ptr<TVyX509Base> cert;
    const uint32_t rc = decodeCtxObject(der, length, kCtxCertificateClass, cert);
    // The callback runs only for bytes that decoded as a certificate; otherwise the decoding error
    // is returned and the callback is never called.
    if (rc == 0) enumObjectRights(*cert, callback, user);
    return rc;
  });
}

uint32_t VyX_EnumObjectRights(HVyXCnt ctx, TVyXEnumRightsCallback callback, void* user, int32_t keyType) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    TVyXKeyTypeObject o;
    const uint32_t rc = objectOfKeyType(csp, keyType, kCtxRightsKeyTypes, o);
    if (rc == 0) enumObjectRights(*o.object, callback, user);
    return rc;
  });
}

uint32_t VyX_CheckObjectRight(HVyXCnt ctx, const char* right, int32_t keyType) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    TVyXKeyTypeObject o;
    const uint32_t rc = objectOfKeyType(csp, keyType, kCtxRightsKeyTypes, o);
    if (rc != 0) return rc;
    // The answer is given as a code: 0 when the object has the right, kParameterMissing when it
    // has not. Errors from objectOfKeyType were returned above, before the right was looked at.
    return objectHasRight(*o.object, right) ? 0 : vyrc::kParameterMissing;
  });
}

uint32_t VyX_CheckCertRight(const void* der, uint32_t length, const char* right) {
  return vyxGuard([&]() -> uint32_t {
    std::unique_ptr<TVyX509Base> cert;
    const uint32_t rc = decodeCtxObject(der, length, kCtxCertificateClass, cert);
    if (rc != 0) return rc;
    // The same answer as in VyX_CheckObjectRight. Here kParameterMissing cannot come from the
    // decoding, which reports only a wrong type or a decoding failure.
    return objectHasRight(*cert, right) ? 0 : vyrc::kParameterMissing;
  });
}

uint32_t VyX_GetCtxCertificate(HVyXCnt ctx, void* buffer, uint32_t* length, const char* id) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    __VyX_CDSTUBigNum counted;
    const uint32_t rc = ctxIdentifierFromText(id, counted);
    // A bad identifier text ends the call before the storage is asked; buffer and length are then
    // left as they were.
    return rc != 0 ? rc : csp.getStorageCertificate(buffer, length, &counted);
  });
}

uint32_t VyX_PutCtxCertificate(HVyXCnt ctx, const void* der, uint32_t length) {
  return VyX_PutStorageCertificate(ctx, der, length);
}

uint32_t VyX_DeleteCtxCertificate(HVyXCnt ctx, const char* id) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    __VyX_CDSTUBigNum counted;
    const uint32_t rc = ctxIdentifierFromText(id, counted);
    return rc != 0 ? rc : csp.deleteStorageCertificate(&counted);
  });
}

uint32_t VyX_EnumCtxCertificates(HVyXCnt ctx, TVyXEnumCtxCertsCallback callback, void* user) {
  // Carries the caller's function and its data through the single data pointer of the enumeration.
  // It lives on this call's stack, so it is valid only until the enumeration returns.
  struct Adapter {
    TVyXEnumCtxCertsCallback callback;
    void* user;
  } adapter{callback, user};
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    if (callback == nullptr) return vyrc::kParameterMissing;
    return csp.enumStorageCerts(
        [](void* data, void* der, int length, __VyX_CDSTUBigNum* id) {
          const auto* a = static_cast<Adapter*>(data);
          TCString hex;
          // The storage gives counted bytes while the caller expects text, the form
          // VyX_GetCtxCertificate and VyX_DeleteCtxCertificate take.
          hex.assignBuffer(id->data, id->length);
          // The identifier text is freed when this function returns, so a callback that wants to
          // keep it must copy it. Its result is passed back to the enumeration.
          return a->callback(a->user, der, length, hex.c_str());
        },
        &adapter);
  });
}

uint32_t VyX_EnumCertExts(const void* der, uint32_t length, const char* selection, TVyXEnumExtsCallback callback,
                          void* user) {
  return vyxGuard([&]() -> uint32_t {
    std::unique_ptr<TVyX509Base> cert;
    const uint32_t rc = decodeCtxObject(der, length, kCtxCertificateClass, cert);
    if (rc != 0) return rc;
    // The list is obtained from the decoded certificate, which therefore stays alive until the
    // enumeration is over.
    const TX509v3ExtList* list = cert->getExtList();
    // A certificate without an extension list is a success with no callback, not an error.
    return list == nullptr ? 0 : static_cast<uint32_t>(list->enumExts(selection, callback, user));
  });
}

uint32_t VyX_RegisterPrintExtFunc(const char* oid, const char* shortName, const char* longName,
                                  TVyXPrintExtCallback print, void* user) {
  return vyxGuard([&]() -> uint32_t {
    int nid = NID_undef;
    // With both an OID and a short name the identifier is registered, and the long name matters
    // only in this case. With one of them it is looked up among those OpenSSL already knows.
    if (oid != nullptr && shortName != nullptr)
      nid = VyX_RegisterOID(oid, shortName, longName);
    else if (oid != nullptr)
      nid = OBJ_txt2nid(oid);
    else if (shortName != nullptr)
      nid = OBJ_sn2nid(shortName);
    // Reached with no name at all, and also when the lookup finds nothing, as OpenSSL answers
    // NID_undef for an unknown name.
    if (nid == NID_undef) return vyrc::kParameterMissing;
    addExtViewCbk(nid, print, user);
    return 0;
  });
}

uint32_t VyX_SetExtBufSize(int32_t size) {
  return vyxGuard([&]() -> uint32_t { return static_cast<uint32_t>(allocPString(size)); });
}

// Opens the update bracket that _VyX_EndUpdate closes.
uint32_t _VyX_BeginUpdate(HVyXCnt ctx) {
  return vyxWithCsp(ctx, [](TVyX509Csp& csp) -> uint32_t {
    csp.beginUpdate();
    return 0;
  });
}

uint32_t _VyX_EndUpdate(HVyXCnt ctx, int32_t log) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    // The container is saved first, so that the message below can tell how it ended; the logging
    // does not change the code returned.
    const uint32_t rc = csp.endUpdate(true);
    // Only the low byte of the flag counts: 1 logs the result, 256 has a zero low byte and logs
    // nothing.
    if ((log & 0xFF) != 0) {
      const TCString owner = csp.commonName();
      const TCString path = csp.getContainerName();
      if (rc < vyrc::kErrorBase)
        VY_HLogFmtText(rc, vlmTranslateString("Контейнер личных ключей владельца '%s' успешно сохранен по пути '%s'"),
                       owner.c_str(), path.c_str());
      else
        VY_HLogFmtText(rc, "Cохранение контейнера личных ключей владельца '%s' по пути '%s'.%s!", owner.c_str(),
                       path.c_str(), vyMessageByCode(rc));
    }
    return rc;
  });
}

// Saves the container again under its present file name with the new password, so only containers
// kept in files can take one.
uint32_t VyX_SetNewPassword(HVyXCnt ctx, const char* password) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    // This check comes first because container() is dereferenced right after it.
    if (!csp.hasContainer() || csp.empty()) return vyrc::kNotInitialised;
    TCBaseUserKeysContext* container = csp.container();
    if (!container->isFile()) return vyrc::kNotSupported;
    return container->save(container->fileName(), password);
  });
}

uint32_t VyX_AddDSTU4145EncodeKeys(HVyXCnt ctx, void* buffer, uint32_t* length) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) { return csp.addEncodeKeys(buffer, length, nullptr); });
}

// The result is a text and not a code, so the call catches exceptions itself and answers with an
// empty text, letting none out to a C caller.
const char* VyX_GetRevokeText(int32_t reason) {
  try {
    return getRevokedReason(reason);
  } catch (...) {
    return "";
  }
}

}  // extern "C"

// The names that get an alias, kept as one list and expanded by the macro passed as X. A new
// function of this family has to be added here to get one. The two update calls are absent because
// their names already begin with an underscore.
#define VYX_CONTEXT_FUNCTIONS(X)                                                                                   \
  X(VyX_CreateCtx) X(VyX_DuplicateCtx) X(VyX_DestroyCtx) X(VyX_LoadCtx) X(VyX_DecodeCtx) X(VyX_GenerateKeys)       \
  X(VyX_GetX509Object) X(VyX_GetX509ObjectView) X(VyX_GetX509ObjectDescriptor) X(VyX_GetX509ObjectBufView)         \
  X(VyX_GetX509ObjectBufDescriptor) X(VyX_EnumCertRights) X(VyX_EnumObjectRights) X(VyX_CheckObjectRight)          \
  X(VyX_CheckCertRight) X(VyX_GetCtxCertificate) X(VyX_PutCtxCertificate) X(VyX_DeleteCtxCertificate)              \
  X(VyX_EnumCtxCertificates) X(VyX_EnumCertExts) X(VyX_RegisterPrintExtFunc) X(VyX_SetExtBufSize)                  \
  X(VyX_SetNewPassword) X(VyX_AddDSTU4145EncodeKeys) X(VyX_GetRevokeText)
VYX_CONTEXT_FUNCTIONS(VYX_UNDERSCORE_ALIAS)
