// The transport limits the CA client takes from the program's settings.
#pragma once

#include <cstdint>

class TCBaseCFGFile;
class TCjCMPClient;

// Connect limit: the CA-service time-out of the settings (registered as the
// global integer "HTTP_TIMEOUT"), else the client's default; stall limit
// (seconds without progress): the setting "jCMP_stallTimeout" (registered as
// "HTTP_STALL_TIMEOUT"), else the client's default; trusted roots: the
// system's plus the PEM file the settings name (macro "jCMP_TRUST_FILE").
void applyCaClientSettings(TCjCMPClient& client);
// The stall limit a settings store holds ("jCMP_stallTimeout", seconds),
// else the client's default.
uint32_t readStallSeconds(TCBaseCFGFile& store);
