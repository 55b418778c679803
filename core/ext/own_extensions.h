// Extension methods of the system's own extensions, registered with the
// crypto library at start.
#pragma once

// Registers every own extension method whose code is in the library; each
// method is registered once per crypto-library table.
void registerOwnExtensionMethods();
