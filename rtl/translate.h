// Translation of user-visible texts.
//
// Source texts are Russian (UTF-8). vlmTranslateString(text) returns the text
// of the current interface language, or the very pointer it was given when
// there is no translation (no language, language 0 = Russian, or an
// untranslated text). Returned translations are owned by the table and stay
// valid for the life of the process (a reload keeps the old texts).
//
// Languages: -1 none (not initialised), 0 Russian (the source), 1 English,
// 2 Ukrainian.
//
// Translation file format (UTF-8 text, e.g. "VyX509Translations.transl"):
//   # comment line (also blank lines are skipped)
//   [2]                          a section: the language identifier, optionally
//   [2 Українська]               followed by the language's own name
//   source<TAB>translation       one entry per line in a section
// In source and translation "\t", "\n", "\r" and "\\" stand for a tab, a line
// feed, a carriage return and a backslash. A UTF-8 BOM at the start is
// skipped. Entries of the sections of other languages are ignored; a later
// entry for the same source replaces an earlier one.
//
// Translations are used as printf formats, so an entry is accepted only when
// its conversion specifiers are the source's, in the same order and for the
// same argument types, and it has no %n; otherwise the source text stays
// (vlmSameFormat).
//
// Default path: the file name is looked up, in order, in $VY_TRANSLATIONS_DIR,
// the folder of libvyx509rtl.so, the program's folder, and
// $XDG_DATA_HOME/Velmar (~/.local/share/Velmar); an absolute name is used as given.
// Debug mask 8192 traces loading and untranslated texts.
#pragma once

#include "rtl/TCString.h"
#include "rtl/TCStringList.h"

constexpr int VLM_LANG_NONE = -1;
constexpr int VLM_LANG_RUSSIAN = 0;
constexpr int VLM_LANG_ENGLISH = 1;
constexpr int VLM_LANG_UKRAINIAN = 2;

// A translation has its source's conversions (vlmSameFormat), so a translated
// literal stands for the literal as a format.
RTL_API const char* vlmTranslateString(const char* text) RTL_FORMAT_ARG(1);
// The translation, or null when there is none.
RTL_API const char* vlmFindTranslation(const char* text);
RTL_API int getCurrentLanguageID();
// Loads the translation file for the language (see the default path); option
// is reserved (0). Returns the language now current, or -1 when the file
// could not be read (the language is then still selected, with no entries).
RTL_API int initTranslationSystemDefPath(const char* fileName, int language, int option = 0);
// Loads a file given by its full path.
RTL_API int initTranslationSystem(const char* path, int language);
// The stored interface language (settings store, [Language] ID), applied at
// the next start; storeLanguageID returns false for an unknown language or
// when the setting cannot be written.
RTL_API bool storeLanguageID(int language);
RTL_API int getStoredLanguageID(int def = VLM_LANG_UKRAINIAN);
// One line per language (its own name) with the identifier as the line's tag;
// false when none.
RTL_API bool getSupportedLanguages(TCStringList& out);
// A file name with the current language's suffix before its extension:
// "printKeys.xcfg" -> "printKeys_ua.xcfg" (2 Ukrainian "_ua", 1 English "_en";
// no suffix for Russian, the source language, or no language).
RTL_API TCString trAddFNLangSuffix(const char* fileName);
RTL_API const char* vlmLanguageSuffix(int language);
// True when the translation may stand for the source as a printf format:
// the same conversion specifiers (flags, width and precision aside; d and i,
// o u x X, and the floating conversions count as one each) in the same order,
// and no %n.
RTL_API bool vlmSameFormat(const char* source, const char* translation);
// Adds or replaces one translation of the current table (program and tests);
// false, and the table unchanged, when vlmSameFormat refuses it.
RTL_API bool vlmAddTranslation(const char* source, const char* translation);
// Empties the table and sets the language (no file).
RTL_API void vlmResetTranslations(int language = VLM_LANG_NONE);
