// How a certificate finds the private key that signs it by key identifier:
// the key container installs its look-up here. Until one is installed the
// CSP's signing key is used.
#pragma once

#include <openssl/asn1.h>

class TCPrivateEVPKey;
class TVyX509Csp;

// The key of the CSP's container whose identifier is keyID; null when none.
using TVyXPrivateKeyFinder = TCPrivateEVPKey* (*)(TVyX509Csp* csp, const ASN1_OCTET_STRING* keyID);
void setVyXPrivateKeyFinder(TVyXPrivateKeyFinder finder);
// The private key for keyID through the installed look-up, else the CSP's
// signing key; null without CSP or key.
TCPrivateEVPKey* findVyXPrivateKey(TVyX509Csp* csp, const ASN1_OCTET_STRING* keyID);
