// CA chains of the administrator functions.
#pragma once

class TCXCertsChain;
class TVyX509;
class TVyX509Csp;

// Adds to chain: with certificate and flag 0x1 its chain through the cached
// CA certificates; then, of the cached valid CA certificates, every one
// (0x8), the self-issued ones (0x4), or the chains of those whose subject
// serial number begins with the organisation prefix of the certificate's
// issuer (0x2). Only the cached CA certificates found to chain to root (the
// caller's root certificate) are used; without root, none. Answers the
// chain's size.
int initCAsChain(TCXCertsChain* chain, int flags, TVyX509* certificate, TVyX509* root);
// The certificate's chain with issuers from the context's container, then
// its object database.
unsigned loadChain(TVyX509Csp* csp, TCXCertsChain* chain, TVyX509* certificate);
