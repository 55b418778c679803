// How a certificate finds the private key that signs it by key identifier:
// the key container installs its look-up here. Until one is installed the
// CSP's signing key is used.
#pragma once

#include <openssl/asn1.h>

class TCPrivateEVPKey;
class TVyXCspInterface;

// The key of the CSP's container whose identifier is keyID; null when none.
using TVyXPrivateKeyFinder = TCPrivateEVPKey* (*)(TVyXCspInterface* csp, const ASN1_OCTET_STRING* keyID);
void setVyXPrivateKeyFinder(TVyXPrivateKeyFinder finder);
// The private key for keyID through the installed look-up, else the CSP's
// signing key; null without CSP or key.
TCPrivateEVPKey* findVyXPrivateKey(TVyXCspInterface* csp, const ASN1_OCTET_STRING* keyID);
