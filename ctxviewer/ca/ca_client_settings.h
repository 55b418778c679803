// The transport limits the CA client takes from the program's settings.
#pragma once

class TCjCMPClient;

// Connect limit: the CA-service time-out of the settings (registered as the
// global integer "HTTP_TIMEOUT"), else the client's default; stall limit
// (seconds without progress): the setting "jCMP_stallTimeout" (registered as
// "HTTP_STALL_TIMEOUT"), else the client's default; trusted roots: the
// system's plus the PEM file the settings name (macro "jCMP_TRUST_FILE").
void applyCaClientSettings(TCjCMPClient& client);
