/*
 * Keeps one process-wide table from source texts to translations and answers lookups from it. A
 * load parses the file into local containers first and takes the lock only to empty and refill the
 * table, so a reader meets the old table or the complete new one. An entry gets in only when its
 * printf conversions match those of its source. Lookups hold the lock shared, changes to the table
 * hold it exclusively. Storing the language choice in the settings does not touch the table in
 * use.
 */
#include "rtl/translate.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/settings.h"

namespace {

// m guards all the other members: shared for reading, exclusive for changing.
struct TrState {
  std::shared_mutex m;
  int language = VLM_LANG_NONE;
  // Translations never move or die while the process lives (callers keep the
  // pointers): the texts live in a deque that is only appended to.
  std::deque<std::string> store;
  // The values point into the strings of store. Appending to a deque leaves its elements in place;
  // a vector would move short strings on growth and leave these pointers dangling.
  std::unordered_map<std::string, const char*> table;
  // Taken from all section headers of the last file read, whichever language was loaded.
  // storeLanguageID accepts these identifiers besides the built-in ones.
  std::map<int, std::string> fileLanguages;  // languages seen in the file
};

TrState& translationState() {
  // Never deleted, so the mutex and the texts still exist for code that runs in static
  // destructors.
  static TrState* s = new TrState;
  return *s;
}

// A backslash before any other character, or at the very end, is kept. The scan consumes pairs, so
// two backslashes followed by n give one backslash and the letter n, not a line feed.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      switch (c) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += c;
      }
    } else {
      out += s[i];
    }
  }
  return out;
}

// Null means the identifier is not built in; storeLanguageID and parseFile test for that.
const char* languageName(int id) {
  switch (id) {
    case VLM_LANG_RUSSIAN: return "Русский";
    case VLM_LANG_ENGLISH: return "English";
    case VLM_LANG_UKRAINIAN: return "Українська";
    default: return nullptr;
  }
}

// The conversion specifiers of a printf format, one token each: the length
// modifier and the argument class of the conversion, '*' for each width or
// precision taken from the arguments. A '%' that starts no valid specifier
// gives '!' and the character after it; "%%" gives nothing.
std::vector<std::string> formatTokens(const char* f, bool* hasN) {
  std::vector<std::string> out;
  for (const char* p = f; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    // Example: "%-5.*lld" gives "*lld": the flag and the width 5 are dropped, the '*' stays
    // because it takes an int argument of its own.
    std::string token;
    ++p;
    while (*p && strchr("-+ #0'", *p)) ++p;
    auto skipNumber = [&] {
      if (*p == '*') {
        token += '*';
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') ++p;
      }
    };
    skipNumber();
    if (*p == '.') {
      ++p;
      skipNumber();
    }
    while (*p && strchr("hlLqjzt", *p)) token += *p++;
    const char c = *p;
    // c is tested before strchr, which also finds the terminating zero and would take the end of
    // the text for a valid conversion.
    if (c && strchr("di", c)) token += 'd';
    else if (c && strchr("ouxX", c)) token += 'u';
    else if (c && strchr("eEfFgGaA", c)) token += 'f';
    else if (c && strchr("cspn", c)) token += c;
    else token = std::string("!") + (c ? c : ' ');  // positional ("%1$s") and unknown forms too
    if (c == 'n' && hasN) *hasN = true;
    out.push_back(token);
    // The text ended inside a specifier; the loop's ++p would step past the terminator.
    if (!c) break;
  }
  return out;
}

// Parses the file text into (language -> entries) for the wanted language.
int parseFile(const char* text, int language, std::unordered_map<std::string, std::string>& out,
              std::map<int, std::string>& langs) {
  if (strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
  // Differs from all VLM_LANG_ values, so entries before the first header, or below a header
  // without a number, belong to no language.
  int section = -100;
  int count = 0;
  const char* p = text;
  while (*p) {
    const char* e = p;
    while (*e && *e != '\n') ++e;
    std::string line(p, e);
    p = *e ? e + 1 : e;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // Without a closing bracket the rest of the line counts as the header.
      std::string inner = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      char* end = nullptr;
      long id = strtol(inner.c_str(), &end, 10);
      if (end == inner.c_str()) { section = -100; continue; }
      section = static_cast<int>(id);
      while (*end == ' ' || *end == '\t') ++end;
      // "[2]" alone takes the built-in name, or an empty one for an identifier not built in. A
      // repeated header overwrites the name recorded before.
      langs[section] = *end ? std::string(end) : std::string(languageName(section) ? languageName(section) : "");
      continue;
    }
    if (section != language) continue;
    // The first tab separates; later ones belong to the translation. A tab inside the source text
    // must therefore be written as an escape.
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string source = unescape(line.substr(0, tab)), translation = unescape(line.substr(tab + 1));
    // Compared after unescaping, on the texts printf will see. A refused line leaves an earlier
    // accepted entry for the same source in force.
    if (!vlmSameFormat(source.c_str(), translation.c_str())) {
      csOutDbgText(DBG_MASK_TRANSLATION, "Translation refused (format differs): %s", source.c_str());
      continue;
    }
    out[source] = translation;
    // Counts accepted lines, so repeated sources can make it larger than out.size().
    ++count;
  }
  return count;
}

}  // namespace

const char* vlmFindTranslation(const char* text) {
  if (!text) return nullptr;
  TrState& s = translationState();
  std::shared_lock<std::shared_mutex> g(s.m);
  // Spares building a std::string key for each call while there are no translations.
  if (s.table.empty()) return nullptr;
  auto it = s.table.find(text);
  return it == s.table.end() ? nullptr : it->second;
}

const char* vlmTranslateString(const char* text) {
  if (!text || !*text) return text;
  const char* t = vlmFindTranslation(text);
  if (t) return t;
  // vlmFindTranslation has released the lock by now, so getCurrentLanguageID can take it again.
  if (csDbgEnabled(DBG_MASK_TRANSLATION) && getCurrentLanguageID() > 0)
    csOutDbgText(DBG_MASK_TRANSLATION, "Untranslated: %s", text);
  return text;
}

int getCurrentLanguageID() {
  TrState& s = translationState();
  std::shared_lock<std::shared_mutex> g(s.m);
  return s.language;
}

bool vlmSameFormat(const char* source, const char* translation) {
  if (!source || !translation) return false;
  bool hasN = false;
  const std::vector<std::string> wanted = formatTokens(source, nullptr);
  // Sources "%s: %d" and translations "%s - %i" agree (s, d); "%d: %s" is refused for its order.
  // hasN catches the case where both texts contain %n and the tokens are equal.
  return formatTokens(translation, &hasN) == wanted && !hasN;
}

bool vlmAddTranslation(const char* source, const char* translation) {
  // Also turns away null pointers, which the std::string constructions below could not take.
  if (!vlmSameFormat(source, translation)) return false;
  TrState& s = translationState();
  std::unique_lock<std::shared_mutex> g(s.m);
  s.store.emplace_back(translation);
  s.table[source] = s.store.back().c_str();
  return true;
}

void vlmResetTranslations(int language) {
  TrState& s = translationState();
  std::unique_lock<std::shared_mutex> g(s.m);
  s.table.clear();  // the texts stay in the store
  s.language = language;
}

int initTranslationSystem(const char* path, int language) {
  std::unordered_map<std::string, std::string> entries;
  std::map<int, std::string> langs;
  int64_t len = 0;
  uint8_t* buf = path ? readFileBuff(path, &len) : nullptr;
  if (buf) {
    parseFile(reinterpret_cast<const char*>(buf), language, entries, langs);
    freeFileBuff(buf);
  }
  csOutDbgText(DBG_MASK_TRANSLATION, "Translation file \"%s\", language %d: %s, %zu entries",
               path ? path : "", language, buf ? "read" : "not read", entries.size());
  TrState& s = translationState();
  std::unique_lock<std::shared_mutex> g(s.m);
  // Done even when the file was not read, so that texts of the previous language do not linger.
  // fileLanguages then keeps the list of the last file read.
  s.table.clear();
  s.language = language;
  if (!buf) return -1;
  s.fileLanguages = langs;
  for (auto& [src, dst] : entries) {
    s.store.push_back(dst);
    s.table[src] = s.store.back().c_str();
  }
  return language;
}

static TCString findTranslationFile(const char* fileName) {
  if (!fileName || !*fileName) return TCString();
  // Returned without checking that the file exists; a missing one shows up as a failed read in
  // initTranslationSystem.
  if (isAbsolutePath(fileName)) return TCString(fileName);
  const char* env = getenv("VY_TRANSLATIONS_DIR");
  // Four places are enough: the XDG_DATA_HOME and HOME folders are alternatives. A relative
  // XDG_DATA_HOME is ignored in favour of HOME.
  TCString candidates[4];
  int n = 0;
  if (env && *env) candidates[n++] = makePathName(env, fileName);
  candidates[n++] = getShippedDataPathName(fileName);
  candidates[n++] = getMainPathName(fileName);
  const char* data = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  if (data && *data == '/') candidates[n++] = makePathName(makePathName(data, "Velmar").c_str(), fileName);
  else if (home && *home == '/') candidates[n++] = makePathName(makePathName(home, ".local/share/Velmar").c_str(), fileName);
  for (int i = 0; i < n; ++i)
    if (fileExists(candidates[i].c_str())) return candidates[i];
  return TCString();
}

int initTranslationSystemDefPath(const char* fileName, int language, int /*option*/) {
  TCString path = findTranslationFile(fileName);
  if (path.isEmpty()) {
    csOutDbgText(DBG_MASK_TRANSLATION, "Translation file \"%s\" not found", fileName ? fileName : "");
    // Leaves the same state as an unreadable file: the language selected, the table empty.
    vlmResetTranslations(language);
    return -1;
  }
  return initTranslationSystem(path.c_str(), language);
}

bool storeLanguageID(int language) {
  if (language != VLM_LANG_NONE && !languageName(language)) {
    TrState& s = translationState();
    std::shared_lock<std::shared_mutex> g(s.m);
    if (!s.fileLanguages.count(language)) return false;
  }
  return rtlSettings().writeInt("Language", "ID", language) == 0;
}

int getStoredLanguageID(int def) { return rtlSettings().readInt("Language", "ID", def); }

bool getSupportedLanguages(TCStringList& out) {
  std::map<int, std::string> langs;
  langs[VLM_LANG_RUSSIAN] = languageName(VLM_LANG_RUSSIAN);
  langs[VLM_LANG_UKRAINIAN] = languageName(VLM_LANG_UKRAINIAN);
  {
    TrState& s = translationState();
    std::shared_lock<std::shared_mutex> g(s.m);
    // Names from the file replace the built-in ones, empty names do not. English is listed only
    // when the file has a section for it.
    for (auto& [id, name] : s.fileLanguages)
      if (!name.empty()) langs[id] = name;
  }
  for (auto& [id, name] : langs) out.add(name.c_str(), id);
  return !langs.empty();
}

const char* vlmLanguageSuffix(int language) {
  switch (language) {
    case VLM_LANG_UKRAINIAN: return "_ua";
    case VLM_LANG_ENGLISH: return "_en";
    default: return "";
  }
}

TCString trAddFNLangSuffix(const char* fileName) {
  TCString name(fileName);
  const char* suffix = vlmLanguageSuffix(getCurrentLanguageID());
  if (!*suffix || name.isEmpty()) return name;
  int slash = name.lastCharPos('/');
  int dot = name.lastCharPos('.');
  // The dot must follow at least one character of the last path component. "cfg/keys.ini" has
  // slash 3 and dot 8 and becomes "cfg/keys_ua.ini"; in "dir.d/readme" the dot belongs to the
  // folder, so the suffix goes to the end, as it does for "cfg/.ini".
  if (dot <= slash + 1) return name + suffix;
  name.insert(dot, suffix);
  return name;
}
