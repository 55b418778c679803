// The CA root certificates that chains from the CA, from files and from
// tokens are verified against before the program trusts them. A chain's
// own self-signed top is never taken as its anchor: with no root
// configured, nothing verifies and the user is told so.
#pragma once

#include <cstdint>

#include "rtl/TCString.h"

class TCXCertsChain;
class TVyX509Csp;
class TVyX509List;

// The program settings' value (section with the empty name) and the system
// descriptor's path that name a PEM file of trusted CA root certificates.
inline constexpr const char* kCaRootsSetting = "caRootsFile";
inline constexpr const char* kCaRootsDescriptorPath = "core\\caRoots.val";

// Adds the configured roots to `roots`: the root CA certificates the
// container holds (csp may be null), and the self-signed CA certificates of
// the PEM files the system descriptor and the program settings name (a
// relative name is taken in the descriptor's folder). Answers their number.
int configuredCaRoots(TVyX509Csp* csp, TVyX509List& roots);

// Gives the chain the configured roots as its trust anchors; false, with the
// reason logged, when none is configured.
bool anchorAtConfiguredRoots(TVyX509Csp* csp, TCXCertsChain& chain);

// True when a chain was refused only because it does not end in a configured
// root (its top is a root nobody configured, or its issuer is missing):
// `code` is what the chain's verification answered.
bool endsOutsideTrustedRoots(uint32_t code, const TCXCertsChain& chain);

// The common name of the root the chain ends in, else of the issuer of its
// top certificate; empty when the chain holds none.
TCString chainTopName(const TCXCertsChain& chain);

// What the user is told of a certificate the CA issued that is not stored
// because its chain does not end in a trusted root: the root's name and the
// three places trusted roots come from (the container, the file the system
// descriptor names, the file the program settings name). Translated.
TCString untrustedIssuedText(const TCString& owner, const TCXCertsChain& chain);
