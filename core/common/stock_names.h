// The crypto library's own objects that views name: their Russian long names
// (the source texts, translated like every other text). OpenSSL's long names
// are English and read-only, so the names the interface shows live here.
#pragma once

#include <span>

struct VyxStockName {
  int nid;
  const char* source;
};

std::span<const VyxStockName> vyxStockNames();
