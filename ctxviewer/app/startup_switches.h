// Process-wide switches of the program, written by the command line and the
// start routine and read by the windows that act on them.
#pragma once

#include <cstdint>
#include <string>

// Bits of mediaOptions.
inline constexpr uint32_t kMediaHsmOnOpen = 8;     // the HSM kind '$' is offered when a container is opened
inline constexpr uint32_t kMediaHsmOnSave = 16;    // ... and when a container is saved
inline constexpr uint32_t kMediaHsmWindow = 32;    // HSM tokens are chosen in the HSM token window

// A bare command-line argument: the container the first prompt offers.
inline std::string commandLineContainerName;
// "-cahsm": the CA's own HSM tokens are allowed.
inline bool caHsmMode = false;
// "-config": the settings dialog runs at start.
inline bool configAtStart = false;
// System-descriptor flag app\flags.startupCheckCtx: keys are checked after an open.
inline bool checkKeysAfterOpen = false;
// System-descriptor flag app\flags.cpytkn: a container may be copied onto a token.
inline bool tokenCopyAllowed = false;
// Which device kinds the container location frame offers (kMedia* bits).
inline uint32_t mediaOptions = 0;
