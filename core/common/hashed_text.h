// The one byte form in which a text enters a MAC or a hash: user
// identifiers, identifiers made from texts, the key text of scrambled
// settings, passwords made into keys and the integrity code of configuration
// files. Stored files and peers made these values from Windows-1251 text, so
// a text the code page can hold enters as its Windows-1251 bytes; any other
// text enters as its UTF-8 bytes, unchanged (never with characters replaced,
// so two different texts never give the same bytes).
#pragma once

#include <string_view>

#include "rtl/secret.h"

// The bytes, held as a secret: the texts include passwords and key texts.
TCSecret hashedTextBytes(std::string_view text);
