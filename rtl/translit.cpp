/*
 * Turns Cyrillic text into Latin letters: the UTF-8 is decoded to code points, each is folded to
 * lower case and looked up in a constant table, and capitals are restored by looking at the
 * neighbours. The file-name variant runs the same conversion and then replaces unsuitable bytes.
 * Separately, the keyboard language is derived from environment variables: layoutCode reduces them
 * to a short lower-case code, which the two name functions turn into text.
 */
#include "rtl/translit.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "rtl/utf8_internal.h"

using namespace rtl_internal;

namespace {

// Lower-case letters: {code point, ordinary form, form at the start of a word}.
struct Tr {
  uint32_t cp;
  const char* mid;
  const char* start;
};
// Holds lower-case code points only, so find needs a folded value. An empty form drops the letter.
const Tr kTable[] = {
    {0x430, "a", "a"},    {0x431, "b", "b"},     {0x432, "v", "v"},   {0x433, "h", "h"},
    {0x491, "g", "g"},    {0x434, "d", "d"},     {0x435, "e", "e"},   {0x454, "ie", "ye"},
    {0x436, "zh", "zh"},  {0x437, "z", "z"},     {0x438, "y", "y"},   {0x456, "i", "i"},
    {0x457, "i", "yi"},   {0x439, "i", "y"},     {0x43A, "k", "k"},   {0x43B, "l", "l"},
    {0x43C, "m", "m"},    {0x43D, "n", "n"},     {0x43E, "o", "o"},   {0x43F, "p", "p"},
    {0x440, "r", "r"},    {0x441, "s", "s"},     {0x442, "t", "t"},   {0x443, "u", "u"},
    {0x444, "f", "f"},    {0x445, "kh", "kh"},   {0x446, "ts", "ts"}, {0x447, "ch", "ch"},
    {0x448, "sh", "sh"},  {0x449, "shch", "shch"}, {0x44C, "", ""},   {0x44E, "iu", "yu"},
    {0x44F, "ia", "ya"},
    // Russian letters outside the Ukrainian alphabet.
    {0x451, "io", "yo"},  {0x44B, "y", "y"},     {0x44D, "e", "e"},   {0x44A, "", ""},
};

const Tr* find(uint32_t lower) {
  for (const auto& t : kTable)
    if (t.cp == lower) return &t;
  return nullptr;
}

bool isApostrophe(uint32_t cp) { return cp == '\'' || cp == 0x2019 || cp == 0x2BC || cp == '`'; }
// Latin letters count too, so a Cyrillic letter right after a Latin one is not at the start of a
// word.
bool isLetter(uint32_t cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= 0x400 && cp <= 0x4FF);
}
// A letter foldLower has no mapping for counts as not upper-case.
bool isUpper(uint32_t cp) { return foldLower(cp) != cp; }

}  // namespace

TCString& uaTranslit(TCString& out, const char* text) {
  std::string r;
  if (!text) {
    out.clear();
    return out;
  }
  // Decoded in full beforehand because the rules below look at the letters on both sides.
  std::u32string cps;
  size_t n = strlen(text), i = 0;
  while (i < n) cps += static_cast<char32_t>(utf8Next(text, n, i));
  for (size_t k = 0; k < cps.size(); ++k) {
    uint32_t cp = cps[k];
    uint32_t lower = foldLower(cp);
    const Tr* t = find(lower);
    if (!t) {
      if (isApostrophe(cp) && k > 0 && isLetter(cps[k - 1]) && k + 1 < cps.size() && isLetter(cps[k + 1]))
        continue;  // the apostrophe inside a word is dropped
      utf8Append(r, cp);
      continue;
    }
    // Start of a word: no letter (or in-word apostrophe) before it.
    size_t b = k;
    while (b > 0 && isApostrophe(cps[b - 1])) --b;
    // In "м'я" the search steps back over the apostrophe to a letter, so the result is "mia"; a
    // quote that opens a word has no letter before it, and "я" after it becomes "ya".
    bool start = (b == 0) || !isLetter(cps[b - 1]);
    std::string latin = start ? t->start : t->mid;
    // "зг" -> "zgh".
    if (lower == 0x433 && k > 0 && foldLower(cps[k - 1]) == 0x437) latin = "gh";
    // A dropped letter has an empty form, and latin[0] below needs at least one character.
    if (isUpper(cp) && !latin.empty()) {
      // Decides between "SHCH" and "Shch": all capitals when the next letter is a capital, or when
      // the previous one is and no lower-case letter follows. "ЩО" gives "SHCHO", "Що" gives
      // "Shcho", "ДОЩ" gives "DOSHCH".
      bool neighbourUpper = (k + 1 < cps.size() && isLetter(cps[k + 1]) && isUpper(cps[k + 1])) ||
                            (k > 0 && isLetter(cps[k - 1]) && isUpper(cps[k - 1]) &&
                             !(k + 1 < cps.size() && isLetter(cps[k + 1]) && !isUpper(cps[k + 1])));
      if (neighbourUpper) {
        for (char& c : latin) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      } else {
        latin[0] = static_cast<char>(toupper(static_cast<unsigned char>(latin[0])));
      }
    }
    r += latin;
  }
  // out changes only after text has been read to the end, so text may point into out itself.
  out = TCString(std::move(r));
  return out;
}

TCString uaTranslit(const char* text) {
  TCString out;
  return uaTranslit(out, text);
}

TCString& uaTranslitFileName(TCString& out, const char* text, const char* extension) {
  uaTranslit(out, text);
  std::string& s = out.str();
  for (char& c : s) {
    // Through a signed char the bytes of multi-byte characters would be negative and pass for
    // control characters. Example: "Мій ключ" with "cer" ends as "Mii_kliuch.cer".
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || strchr("/\\:*?\"<>| \t", c)) c = '_';
  }
  if (extension && *extension) {
    if (*extension != '.') s += '.';
    s += extension;
  }
  return out;
}

static std::string layoutCode() {
  const char* x = getenv("XKB_DEFAULT_LAYOUT");
  std::string code;
  if (x && *x) {
    code = x;
    // Only the first layout of a list counts: "us,ua" gives "us", hence "en".
    size_t comma = code.find(',');
    if (comma != std::string::npos) code.resize(comma);
  } else {
    const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* v : vars) {
      const char* l = getenv(v);
      if (l && *l) {
        code = l;
        break;
      }
    }
    // "uk_UA.UTF-8" becomes "uk", and "C.UTF-8" becomes "c", which counts as English below.
    size_t cut = code.find_first_of("_.@");
    if (cut != std::string::npos) code.resize(cut);
  }
  for (char& c : code) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (code.empty() || code == "c" || code == "posix" || code == "us" || code == "gb") code = "en";
  // XKB names the layout by country, locales use the language code; both end as "uk".
  if (code == "ua") code = "uk";
  return code;
}

TCString getKBLayoutName() {
  std::string c = layoutCode();
  if (c == "en") return TCString("English");
  if (c == "uk") return TCString("Українська");
  if (c == "ru") return TCString("Русский");
  if (c == "de") return TCString("Deutsch");
  if (c == "pl") return TCString("Polski");
  return TCString(c);
}

TCString getKBLayoutNameSN3() {
  std::string c = layoutCode();
  if (c == "en") return TCString("eng");
  if (c == "uk") return TCString("ukr");
  if (c == "ru") return TCString("rus");
  if (c == "de") return TCString("deu");
  if (c == "pl") return TCString("pol");
  if (c == "fr") return TCString("fra");
  // Other codes are cut or padded with their last letter: "es" gives "ess".
  c.resize(3, c.empty() ? 'x' : c.back());
  return TCString(c);
}
