/*
 * Finds the certificate or request of a key context that a key type number names, and searches the
 * extended key usages of such an object. objectOfKeyType either points into the container or
 * builds a request form that the result owns. enumObjectRights passes the usages to a callback one
 * by one, and objectHasRight is a search built on it.
 */
#include "api/flatimpl/ctx_objects.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>
#include <strings.h>

#include <cstring>

#include "api/csp/x509_csp.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/container/obj_buffer.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/requests/req_ctx.h"
#include "core/requests/signed_req.h"
#include "core/requests/x509_req.h"
#include "core/x509/x509_cert.h"

namespace {

TVyX509Base* objectOf(TCX509ObjBuffer* record) { return record == nullptr ? nullptr : record->object(); }

// The PKCS#10 (signed = false) or signed form of a request container.
std::unique_ptr<TVyX509Base> requestForm(TVyX509Base* held, bool signedForm) {
  // The cast also gives null when held is null, so an empty container slot and an object of
  // another kind both end as no request.
  auto* ctx = dynamic_cast<TVyX509ReqCtx*>(held);
  if (ctx == nullptr) return nullptr;
  if (signedForm) {
    auto req = std::make_unique<TVyXSignedReq>();
    return ctx->asP7Req(req.get()) ? std::move(req) : nullptr;
  }
  auto req = std::make_unique<TVyX509Req>();
  return ctx->asP10Req(req.get()) ? std::move(req) : nullptr;
}

}  // namespace

uint32_t objectOfKeyType(TVyX509Csp& csp, int keyType, int maxKeyType, TVyXKeyTypeObject& out) {
  // Clears what an earlier call left, so a failing call hands out no old object.
  out = TVyXKeyTypeObject{};
  if (keyType < VYX_CTX_OWN_P10 || keyType > maxKeyType) return vyrc::kKeyMissing;
  TCBaseUserKeysContext* ctx = csp.container();
  switch (keyType) {
    case VYX_CTX_OWN_P10:
    case VYX_CTX_OWN_SIGNED_REQUEST:
      // made owns the newly built request and object only points at it, so object must not be used
      // after made is gone. In the certificate cases made stays empty and the container keeps the
      // object.
      out.made = requestForm(objectOf(ctx->getSelfReqBuff()), keyType == VYX_CTX_OWN_SIGNED_REQUEST);
      out.object = out.made.get();
      break;
    case VYX_CTX_OWN_CERT:
      out.object = objectOf(ctx->getSelfActCrtBuff());
      break;
    case VYX_CTX_NEXT_CERT:
      out.object = objectOf(ctx->getSelfNewCrtBuff());
      break;
    case VYX_CTX_ROOT_CERT:
      out.object = objectOf(ctx->getRootCrtBuff());
      break;
    case VYX_CTX_ISSUER_CERT: {
      TVyX509Base* own = objectOf(ctx->getSelfActCrtBuff());
      // The issuer is sought for the active certificate, or for the next one when there is no
      // active certificate yet.
      if (own == nullptr) own = objectOf(ctx->getSelfNewCrtBuff());
      auto* cert = dynamic_cast<TVyX509*>(own);
      out.object = cert == nullptr ? nullptr : objectOf(ctx->findIssuer(cert));
      break;
    }
    case VYX_CTX_AGREEMENT_P10:
    case VYX_CTX_AGREEMENT_SIGNED_REQUEST:
      out.made = requestForm(objectOf(ctx->findEncodeReqBuff()), keyType == VYX_CTX_AGREEMENT_SIGNED_REQUEST);
      out.object = out.made.get();
      break;
    default:  // VYX_CTX_AGREEMENT_CERT, VYX_CTX_NEXT_AGREEMENT_CERT
      out.object = objectOf(ctx->findEncodeCertBuff(keyType == VYX_CTX_NEXT_AGREEMENT_CERT));
  }
  // An empty slot, a failed conversion and an unknown issuer all end here with the same code.
  return out.object == nullptr ? vyrc::kKeyMissing : 0;
}

void enumObjectRights(TVyX509Base& object, TVyXEnumRightsCallback callback, void* user) {
  const TX509v3ExtList* list = object.getExtList();
  auto* eku = list == nullptr ? nullptr : static_cast<EXTENDED_KEY_USAGE*>(list->d2iExt(NID_ext_key_usage));
  // An object without the extension has nothing to enumerate, so the callback is not called at
  // all.
  if (eku == nullptr) return;
  for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i) {
    const ASN1_OBJECT* purpose = sk_ASN1_OBJECT_value(eku, i);
    char dotted[512] = {};
    if (OBJ_obj2txt(dotted, sizeof dotted, purpose, 1) <= 0 || dotted[0] == 0) continue;
    // A purpose the library does not know is still reported, with its dotted text and null for
    // both names.
    const int nid = OBJ_obj2nid(purpose);
    const char* shortName = nid == NID_undef ? nullptr : OBJ_nid2sn(nid);
    const char* longName = nid == NID_undef ? nullptr : OBJ_nid2ln(nid);
    // A nonzero answer stops the enumeration. It breaks rather than returns because the decoded
    // list still has to be freed below.
    if (callback != nullptr && callback(dotted, shortName, longName, user) != 0) break;
  }
  EXTENDED_KEY_USAGE_free(eku);
}

bool objectHasRight(TVyX509Base& object, const char* right) {
  struct Search {
    const char* right;
    bool found;
  } search{right == nullptr ? "" : right, false};
  enumObjectRights(
      object,
      [](const char* dotted, const char* shortName, const char*, void* user) {
        auto* s = static_cast<Search*>(user);
        // "1.3.6.1.5.5.7.3.1" and "SERVERAUTH" both find TLS server authentication; the long name
        // is not compared. found is overwritten for each purpose, so stopping at the first match
        // is what keeps it true.
        s->found = std::strcmp(dotted, s->right) == 0 || (shortName != nullptr && strcasecmp(shortName, s->right) == 0);
        return s->found ? 1 : 0;
      },
      &search);
  return search.found;
}
