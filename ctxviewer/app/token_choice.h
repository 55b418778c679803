// The device list the HSM token window chooses a token from.
#pragma once

class TCP11Slot;
class TCStringList;

// The device list the HSM token window's way (full columns: name, label and
// serial of each slot the list carries); check: a token is checked before it
// is accepted. The slot object of the chosen device, or none.
TCP11Slot* chooseToken(const TCStringList& list, bool check);
