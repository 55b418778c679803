// The interface language at the program's start: the one chosen in the
// language menu (kept in the settings store), Ukrainian when none was chosen.
#pragma once

// Loads the translations of that language, the program's and Qt's own; the
// language now current.
int applyStartLanguage();

// Installs Qt's own translations (Debian's qt6-translations-l10n, found
// where this Qt keeps its translations) for the language, replacing those
// installed before; false when they are not installed.
bool installQtTranslations(int languageID);
