// The interface language at the program's start: the one chosen in the
// language menu (kept in the settings store), Ukrainian when none was chosen.
#pragma once

// Loads the translations of that language; the language now current.
int applyStartLanguage();
