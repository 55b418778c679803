// The transport limits the CA client takes from the program's settings.
#pragma once

class TCjCMPClient;

// Connect limit: the CA-service time-out of the settings (registered as the
// global integer "HTTP_TIMEOUT"), else the client's default; stall limit and
// trusted roots: the client's defaults (the settings name none).
void applyCaClientSettings(TCjCMPClient& client);
