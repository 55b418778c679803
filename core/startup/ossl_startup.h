// The start of the core library's binding to the crypto library: loads the
// engine and registers the system's objects, extension methods, digest
// aliases and the national PBE.
#pragma once

// Loads the engine once and makes the registrations. 0 on success or when the
// engine is already loaded; vyrc::kEngineNotLoaded when the engine could not be loaded
// (the registrations are made all the same, and the next call retries the load).
unsigned VyX_OSSLInit();
// Releases the engine and the crypto library's configuration and tables.
void VyX_OSSLCleanup();
