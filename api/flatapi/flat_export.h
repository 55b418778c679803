// Every function of the flat C interface is exported under its plain name
// and again with a leading underscore.
#pragma once

#define VYX_UNDERSCORE_ALIAS(name) \
  extern "C" __attribute__((alias(#name), visibility("default"))) decltype(name) _##name;
