// OpenSSL's providers the libraries work with.
#pragma once

// Loads OpenSSL's default provider and, where it is installed, the legacy
// one into the process's default library context, so that containers
// protected with RC2-40 or single DES (OpenSSL 1.x, many Windows tools)
// open. Loading any provider stops the default one from loading itself, so
// both are loaded here. A missing legacy provider is not an error.
void vyLoadOpenSSLProviders();
