/*
 * Reads the transfers' stall limit in seconds; a stored 0 yields the default, 60.
 */
#include "ctxviewer/net/stall_setting.h"

#include "ctxviewer/framework/TCBaseCFGFile.h"

uint32_t readStallSeconds(TCBaseCFGFile& store) {
  const auto def = static_cast<uint32_t>(kTransferStallSeconds);
  uint32_t value = def;
  store.readInt("jCMP_stallTimeout", value, def);
  return value != 0 ? value : def;
}
