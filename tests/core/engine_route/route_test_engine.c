/* A dynamic engine with one digest under an object identifier that OpenSSL
 * does not know: the route every national digest takes. */
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/sha.h>
#include <string.h>

#include "route_test_engine.h"

/* Filled by bind and read by route_digests; a repeated bind keeps the existing table, so pointers
   already handed out stay valid. */
static EVP_MD* route_md = NULL;
static int route_nids[1];

/* Works in the per-context block whose size bind sets to sizeof(SHA256_CTX). Hashing the tag here
   lets route_update pass data on unchanged, whatever the number of calls. */
static int route_init(EVP_MD_CTX* ctx) {
  SHA256_CTX* c = EVP_MD_CTX_md_data(ctx);
  const unsigned char tag = ROUTE_DIGEST_TAG;
  return SHA256_Init(c) && SHA256_Update(c, &tag, 1);
}

static int route_update(EVP_MD_CTX* ctx, const void* data, size_t len) {
  return SHA256_Update(EVP_MD_CTX_md_data(ctx), data, len);
}

static int route_final(EVP_MD_CTX* ctx, unsigned char* md) { return SHA256_Final(md, EVP_MD_CTX_md_data(ctx)); }

/* Answers two questions: with a null digest it hands out the nid list and returns its length, 1;
   otherwise it looks up one nid, and a foreign nid gives NULL and 0. */
static int route_digests(ENGINE* e, const EVP_MD** digest, const int** nids, int nid) {
  (void)e;
  if (digest == NULL) {
    *nids = route_nids;
    return 1;
  }
  *digest = nid == route_nids[0] ? route_md : NULL;
  return *digest != NULL;
}

static int bind(ENGINE* e, const char* id) {
  int nid;
  if (id != NULL && strcmp(id, ROUTE_ENGINE_ID) != 0) return 0;
  nid = OBJ_txt2nid(ROUTE_DIGEST_OID);
  /* Creation is tried only for an unknown identifier, because OBJ_create fails for one that
     already exists. */
  if (nid == NID_undef) nid = OBJ_create(ROUTE_DIGEST_OID, ROUTE_DIGEST_SN, ROUTE_DIGEST_LN);
  if (nid == NID_undef) return 0;
  /* Must be set before the engine is used, since route_digests compares against it. */
  route_nids[0] = nid;
  if (route_md == NULL) {
    route_md = EVP_MD_meth_new(nid, NID_undef);
    if (route_md == NULL || !EVP_MD_meth_set_result_size(route_md, SHA256_DIGEST_LENGTH) ||
        !EVP_MD_meth_set_input_blocksize(route_md, SHA256_CBLOCK) ||
        !EVP_MD_meth_set_app_datasize(route_md, sizeof(SHA256_CTX)) ||
        !EVP_MD_meth_set_init(route_md, route_init) || !EVP_MD_meth_set_update(route_md, route_update) ||
        !EVP_MD_meth_set_final(route_md, route_final))
      return 0;
  }
  /* The PKCS#12 key derivation finds the digest by name. */
  EVP_add_digest(route_md);
  return ENGINE_set_id(e, ROUTE_ENGINE_ID) && ENGINE_set_name(e, "VyX route test engine") &&
         ENGINE_set_digests(e, route_digests);
}

IMPLEMENT_DYNAMIC_BIND_FN(bind)
IMPLEMENT_DYNAMIC_CHECK_FN()
