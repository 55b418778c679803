/*
 * Expands delimited names in texts from one process-wide list of "name=value" lines, where names
 * are stored without delimiters. The built-in lines are made at the first registration, value read
 * or reference, before the caller's own. Substitution and value lookup call each other: a macro's
 * value is expanded one level deeper before it enters the outer text, and a failure at a deeper
 * level makes the outer call fail too.
 */
#include "core/common/cfg_macros.h"

#include <atomic>
#include <cstdlib>

#include "core/common/core_log.h"
#include "core/common/result_codes.h"
#include "rtl/files.h"
#include "rtl/settings.h"
#include "rtl/TCStringList.h"

namespace {

// Nesting limit of macros inside macro values: deeper means the macro expands
// into itself through other macros.
constexpr int kMaxNesting = 16;
// Upper bound of replacements in one text, against values that keep growing.
constexpr int kMaxReplacements = 4096;

std::atomic<char> g_delimiter{'$'};

struct MacroStore {
  TCStringList lines;
  bool builtinsDone = false;
};

MacroStore& store() {
  static MacroStore s;
  return s;
}

const char* envValue(const char* name) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? v : nullptr;
}

int indexOfMacro(const TCString& body) {
  const TCStringList& lines = store().lines;
  for (int i = 0; i < lines.count(); ++i)
    if (lines.at(i)->name().compare(body.c_str()) == 0) return i;
  return -1;
}

// Dropping the old line first keeps a re-registered name from having two lines, of which
// indexOfMacro would find the older. `value` is read after that removal, so it must not point into
// the old line.
void setLine(const TCString& body, const char* value) {
  MacroStore& s = store();
  const int i = indexOfMacro(body);
  if (i >= 0) s.lines.atFree(i);
  if (value != nullptr) s.lines.add(TCString::format("%s=%s", body.c_str(), value));
}

void setUpBuiltins() {
  MacroStore& s = store();
  if (s.builtinsDone || s.lines.count() != 0) return;
  // Never cleared, so built-ins that are unregistered later do not come back.
  s.builtinsDone = true;
  // Without the variable the all-users data live in the documented folder
  // of this system (${XDG_DATA_HOME:-~/.local/share}/Velmar).
  const TCString dataDir = TCSettings::dataDir();
  const char* allUsers = envValue("ALLUSERSPROFILE");
  // `allUsers`, and through it `pub`, may point into `dataDir`, which must therefore outlive the
  // setLine calls below.
  if (allUsers == nullptr && !dataDir.isEmpty()) allUsers = dataDir.c_str();
  const char* pub = envValue("PUBLIC");
  if (pub == nullptr) pub = allUsers;
  if (pub != nullptr) setLine("PUBLIC", pub);
  if (allUsers != nullptr)
    setLine("ALLUSERS", allUsers);
  else
    vyxLog(vyrc::kParameterMissing,
           "В системе отсутствует переменная окружения '%s'. Текущая программа не сможет работать корректно.",
           "ALLUSERSPROFILE");
  setLine("PROGRAMDIR", getMainPathName("").c_str());
}

bool substitute(TCString& text, bool logErrors, int depth);

// The value of the macro with its own macros substituted; `ok` false when the
// value is missing or empty, or could not be fully substituted.
TCString expandedValue(const TCString& body, int depth, bool logErrors, bool& ok) {
  ok = false;
  // For a macro A=$A$, substCFGMacroValues leads here with depth 0, 1 and so on up to 16; depth 17
  // is refused, and the failure returns through all the levels.
  if (depth > kMaxNesting) return {};
  // substCFGMacroValues does no set-up itself, so a text's first reference may be the first use of
  // the store.
  setUpBuiltins();
  const int i = indexOfMacro(body);
  if (i < 0) return {};
  TCString value = store().lines.at(i)->value();
  if (value.empty()) return value;
  ok = substitute(value, logErrors, depth + 1);
  return value;
}

bool substitute(TCString& text, bool logErrors, int depth) {
  const char delimiter = g_delimiter.load();
  for (int round = 0; round < kMaxReplacements; ++round) {
    const int first = text.charPos(delimiter);
    if (first < 0) return true;
    // In "$PUBLIC$/x" the delimiters stand at 0 and 7, so the reference is 8 characters long and
    // its body is "PUBLIC". A delimiter without a partner is ordinary text and ends the pass with
    // success.
    const int second = text.charPos(delimiter, first + 1);
    if (second < 0) return true;
    const TCString reference = text.subString(first, second - first + 1);
    const TCString body = getCFGMacroBody(reference.c_str());
    bool ok = false;
    // Nested levels do not log, so a bad reference deep inside gives one record, written by the
    // outermost call with its own text.
    const TCString value = expandedValue(body, depth, false, ok);
    if (!ok || value.empty()) {
      if (logErrors)
        vyxLog(vyrc::kOperationFailed, "Ошибка замены макропостановки '%s' в строке: '%s'!", reference.c_str(),
               text.c_str());
      return false;
    }
    text.replace(reference.c_str(), value.c_str());
  }
  if (logErrors) vyxLog(vyrc::kOperationFailed, "Ошибка замены макропостановки '%s' в строке: '%s'!", "", text.c_str());
  return false;
}

}  // namespace

// Registered names stay valid after a change, but references written with the old delimiter, also
// those inside stored values, are no longer recognised.
void setCFGMacroPattern(char delimiter) { g_delimiter.store(delimiter); }

TCString getCFGMacroBody(const char* name) {
  TCString body(name);
  const char delimiters[2] = {g_delimiter.load(), '\0'};
  body.removeChars(delimiters);
  return body;
}

void registerCFGMacro(const char* name, const char* value) {
  if (name == nullptr) return;
  // Must come before setLine: setUpBuiltins does nothing once the list holds a line, so the
  // built-ins would be lost.
  setUpBuiltins();
  setLine(getCFGMacroBody(name), value);
}

void unregisterCFGMacro(const char* name) {
  if (name == nullptr) return;
  const int i = indexOfMacro(getCFGMacroBody(name));
  if (i >= 0) store().lines.atFree(i);
}

TCString getCFGMacroValue(const char* name) {
  if (name == nullptr) return {};
  setUpBuiltins();
  const int i = indexOfMacro(getCFGMacroBody(name));
  if (i < 0) return {};
  TCString value = store().lines.at(i)->value();
  // The result is ignored: a value with a reference that cannot be replaced is returned with that
  // reference still in it.
  substitute(value, true, 1);
  return value;
}

bool substCFGMacroValues(TCString& text, bool logErrors) { return substitute(text, logErrors, 0); }

void registerGlobalIntValue(const char* name, unsigned value) {
  registerCFGMacro(name, TCString::format("%X", value).c_str());
}

unsigned getGlobalIntValue(const char* name) {
  const TCString value = getCFGMacroValue(name);
  if (value.empty()) return 0;
  unsigned out = 0;
  // 26 is stored as "1A" and read back in base 16. An unknown macro or an unreadable number gives
  // 0, the same as a stored zero.
  return value.asUInt(out, 0, 16) ? out : 0;
}
