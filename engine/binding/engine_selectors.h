// The selectors through which OpenSSL asks the engine for a digest, a cipher,
// a key-pair method or an ASN.1 method by identifier, and the identifier
// lists they hand out.
//
// Each list row names its object and the record that serves it. A row whose
// record is not part of the engine yet is left out of the handed list and its
// identifier is answered with 0: a listed identifier would make OpenSSL route
// that algorithm to the engine, which could not serve it.
#pragma once

#include <openssl/engine.h>

namespace velmar {

// Fills the lists from the run-time identifiers of the algorithm objects.
void BuildSelectorLists();

int velmar_digests(ENGINE* e, const EVP_MD** digest, const int** nids, int nid);
int velmar_ciphers(ENGINE* e, const EVP_CIPHER** cipher, const int** nids, int nid);
int velmar_pkey_meths(ENGINE* e, EVP_PKEY_METHOD** method, const int** nids, int nid);
int velmar_pkey_asn1_meths(ENGINE* e, EVP_PKEY_ASN1_METHOD** method, const int** nids, int nid);

// The digest and cipher records served, for EVP_add_digest / EVP_add_cipher.
int ServedDigests(const EVP_MD** out, int capacity);
int ServedCiphers(const EVP_CIPHER** out, int capacity);
// The system's names of served objects that OpenSSL names otherwise (e.g.
// Gost28147ctr for dstu28147-ofb), as aliases in OpenSSL's name table; and
// the cut long names OpenSSL's PBES2 reader looks ciphers up by, where a long
// name is longer than its 79 bytes.
void AddSystemNameAliases();

}  // namespace velmar
