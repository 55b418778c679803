// The OpenSSL library context the container reader decrypts in.
#pragma once

#include <openssl/types.h>

// A library context of the container reader's own, with OpenSSL's default
// provider and, where it is installed, the legacy one, so that containers
// protected with RC2-40, single DES or RC4 (OpenSSL 1.x, many Windows tools)
// open, while the process's default context keeps what the process loaded
// into it. Made at first use; null when it cannot be made (the reader then
// works in the default context) and after the release.
OSSL_LIB_CTX* vyContainerLibContext();

// Unloads the context's providers and frees it: at the library's unload.
void vyReleaseContainerLibContext();
