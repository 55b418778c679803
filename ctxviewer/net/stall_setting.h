// The stall limit of the program's transfers (CA exchanges and downloads) as
// its settings hold it.
#pragma once

#include <cstdint>

class TCBaseCFGFile;

// Connect and stall limit, in seconds, unless the settings say otherwise: a
// silent server ends the transfer.
inline constexpr long kTransferStallSeconds = 60;

// The stall limit a settings store holds ("jCMP_stallTimeout", seconds),
// else kTransferStallSeconds.
uint32_t readStallSeconds(TCBaseCFGFile& store);
