/*
 * Chooses a readable name for a parameter set by falling through its sources in order; a null set
 * gives an empty text.
 */
#include "core/asn1/p12_crypto_pars.h"

#include <openssl/objects.h>

#include <string>

#include "core/velmar_engine/nid_predicates.h"

TCString getCryptoParsCaption(const PKCS12_CRYPTO_PARS* set) {
  if (set == nullptr) return {};
  // A present caption wins even when empty; c_str() ends it at its first zero byte.
  if (set->caption != nullptr)
    return TCString(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(set->caption)),
                                static_cast<size_t>(ASN1_STRING_length(set->caption))).c_str());
  const int idNid = OBJ_obj2nid(set->id);
  if (idNid != NID_undef) return OBJ_nid2ln(idNid);
  const int algNid = set->parameters == nullptr ? NID_undef : getX509_ALGOR_nid(set->parameters);
  return algNid != NID_undef ? TCString(OBJ_nid2ln(algNid)) : TCString();
}
