/*
 * Turns result codes into texts through functions registered per facility, and shows messages
 * through replaceable hooks. A text request copies the facility's entry under the state's mutex,
 * calls the text function with the mutex released, and interns the answer so that the returned
 * pointer does not depend on the function's buffer. Showing an error joins the context line and
 * the code's text, logs the result, and passes it to the extended hook, else the plain hook, else
 * standard error. One process-wide MsgState holds the facilities, supplements, hooks and interned
 * texts.
 */
#include "rtl/messages.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>
#include <mutex>
#include <unordered_set>

#include "rtl/log.h"
#include "rtl/translate.h"

namespace {

struct Facility {
  TVRTLTextFunc func;
  std::string shortName;
  std::string caption;
};

struct MsgState {
  std::mutex m;
  std::map<uint32_t, Facility> facilities;
  // Texts of another module whose codes share a facility, asked after the facility's own.
  std::multimap<uint32_t, TVRTLTextFunc> supplements;
  TVyShowMessageFunc show = nullptr;
  // Not passed to show when it is called; it is only handed back by vyGetShowMessageFunc.
  void* showUser = nullptr;
  TVyShowMessageFuncEx showEx = nullptr;
  void* showExUser = nullptr;
  std::unordered_set<std::string> texts;  // interned texts: pointers stay valid
};



MsgState& messageState() {
  static MsgState* s = new MsgState;
  return *s;
}

// The set keeps each string in its own node, so growth moves none of them, and nothing is ever
// erased. Equal texts share one copy, so repeated requests use no more memory.
const char* intern(const std::string& t) {
  MsgState& s = messageState();
  std::lock_guard<std::mutex> g(s.m);
  return s.texts.insert(t).first->c_str();
}

}  // namespace

bool VRTL_AddFacilityMessages(uint32_t facility, TVRTLTextFunc textFunc, const char* shortName,
                              const char* caption) {
  if (!textFunc) return false;
  // Accept either a facility number (0x080) or a code that carries it.
  if (facility > 0xFFF) facility = vyFacilityOf(facility);
  MsgState& s = messageState();
  std::lock_guard<std::mutex> g(s.m);
  // Replaces an earlier entry of the same facility. Null names become "" because a std::string
  // must not be built from null.
  s.facilities[facility] = Facility{textFunc, shortName ? shortName : "", caption ? caption : ""};
  return true;
}

bool VRTL_AddFacilitySupplement(uint32_t facility, TVRTLTextFunc textFunc) {
  if (!textFunc) return false;
  // 0x080 is taken as it is; 0x00800000 is above 0xFFF and is reduced to 0x080.
  if (facility > 0xFFF) facility = vyFacilityOf(facility);
  MsgState& s = messageState();
  std::lock_guard<std::mutex> g(s.m);
  // Adding the same function again succeeds but leaves a single entry, so a module may register
  // repeatedly.
  for (auto [it, end] = s.supplements.equal_range(facility); it != end; ++it)
    if (it->second == textFunc) return true;
  // A multimap puts a new entry after those with an equal key, which makes the asking order the
  // adding order.
  s.supplements.emplace(facility, textFunc);
  return true;
}

bool VRTL_RemoveFacilityMessages(uint32_t facility) {
  if (facility > 0xFFF) facility = vyFacilityOf(facility);
  MsgState& s = messageState();
  std::lock_guard<std::mutex> g(s.m);
  // Supplements are left in place and are still asked for this facility's codes.
  return s.facilities.erase(facility) > 0;
}

static bool lookup(uint32_t code, Facility& out) {
  MsgState& s = messageState();
  std::lock_guard<std::mutex> g(s.m);
  auto it = s.facilities.find(vyFacilityOf(code));
  if (it == s.facilities.end()) return false;
  // Copied out, so the caller can use the entry after the lock is gone, even if another thread
  // removes the facility.
  out = it->second;
  return true;
}

// A snapshot, so that the functions can be called without the lock and may themselves register or
// look up texts.
static std::vector<TVRTLTextFunc> supplementsOf(uint32_t code) {
  MsgState& s = messageState();
  std::lock_guard<std::mutex> g(s.m);
  std::vector<TVRTLTextFunc> out;
  for (auto [it, end] = s.supplements.equal_range(vyFacilityOf(code)); it != end; ++it) out.push_back(it->second);
  return out;
}

// A text function's answer that names a text ("UNDEF" is the token
// library's answer for a code it does not know).
static bool isText(const char* t) { return t != nullptr && *t != '\0' && std::strcmp(t, "UNDEF") != 0; }

const char* VRTL_GetTextMessage(uint32_t code) {
  Facility f;
  const bool registered = lookup(code, f);
  const char* own = registered ? f.func(code) : nullptr;  // outside the lock: the function may use the runtime
  if (isText(own)) return intern(own);
  for (TVRTLTextFunc supplement : supplementsOf(code)) {
    const char* t = supplement(code);
    if (isText(t)) return intern(t);
  }
  // Non-empty here means "UNDEF": it is returned only after no supplement knew the code.
  if (own && *own) return intern(own);
  if (vyFacilityOf(code) == VY_FACILITY_OS && vyIsError(code)) {
    char buf[256];
    // The low 20 bits carry errno: 0xC0400002 gives 2. The facility 0x040 has no bits set in that
    // range.
    int e = static_cast<int>(code & 0xFFFFF);
    // The returned pointer may lead into buf, so the text is interned before buf goes out of
    // scope.
    return intern(strerror_r(e, buf, sizeof buf));
  }
  return "";
}

const char* vyMessageByCode(uint32_t code) {
  const char* t = VRTL_GetTextMessage(code);
  if (*t) return t;
  TCString r;
  Facility f;
  // With the short name "ABC" and no text for 0x00800005, the result is "ABC: Код 0x00800005"
  // before any translation.
  if (lookup(code, f) && !f.shortName.empty()) r.printf("%s: ", f.shortName.c_str());
  r.cat_printf(vlmTranslateString("Код 0x%08X"), code);
  return intern(r.str());
}

TCString VRTL_GetFacilityCaption(uint32_t code) {
  Facility f;
  if (lookup(code, f)) return TCString(f.caption);
  return TCString();
}

TCString VRTL_GetFacilityShortName(uint32_t code) {
  Facility f;
  if (lookup(code, f)) return TCString(f.shortName);
  return TCString();
}

TVyShowMessageFunc vySetShowMessageFunc(TVyShowMessageFunc func, void* userValue) {
  MsgState& s = messageState();
  std::lock_guard<std::mutex> g(s.m);
  TVyShowMessageFunc prev = s.show;
  s.show = func;
  s.showUser = userValue;
  return prev;
}

TVyShowMessageFunc vyGetShowMessageFunc(void** userValue) {
  MsgState& s = messageState();
  std::lock_guard<std::mutex> g(s.m);
  if (userValue) *userValue = s.showUser;
  return s.show;
}

TVyShowMessageFuncEx vySetShowMessageFuncEx(TVyShowMessageFuncEx func, void* userValue, void** prevUser) {
  MsgState& s = messageState();
  std::lock_guard<std::mutex> g(s.m);
  TVyShowMessageFuncEx prev = s.showEx;
  // The old value is handed out before it is overwritten, under the same lock as the function, so
  // a caller can later restore the matching pair.
  if (prevUser) *prevUser = s.showExUser;
  s.showEx = func;
  s.showExUser = userValue;
  return prev;
}

TVyShowMessageFuncEx vyGetShowMessageFuncEx(void** userValue) {
  MsgState& s = messageState();
  std::lock_guard<std::mutex> g(s.m);
  if (userValue) *userValue = s.showExUser;
  return s.showEx;
}

// Answers for a user who cannot be asked. Only the low four bits, the buttons, count: 0x34 is a
// Yes/No box with a warning icon and gives No.
static int defaultAnswer(unsigned flags) {
  switch (flags & 0xF) {
    case RTL_MB_OKCANCEL:
    case RTL_MB_YESNOCANCEL:
      return RTL_IDCANCEL;
    case RTL_MB_YESNO:
      return RTL_IDNO;
    default:
      return RTL_IDOK;
  }
}

int rtlShowMessageEx(void* window, uint32_t code, unsigned flags, const char* caption, const char* text) {
  if (!text) text = "";
  if (!caption) caption = "";
  void* user = nullptr;
  if (TVyShowMessageFuncEx fx = vyGetShowMessageFuncEx(&user)) return fx(user, window, code, flags, caption, text);
  // The whole icon field is compared, because the warning icon 0x30 also contains the error bit
  // 0x10.
  bool isError = vyIsError(code) || (flags & 0xF0) == RTL_MB_ICONERROR;
  if (TVyShowMessageFunc f = vyGetShowMessageFunc()) return f(text, isError ? 1 : 0);
  fprintf(stderr, "%s: %s\n", caption, text);
  return defaultAnswer(flags);
}

int rtlShowMessage(const char* text, int isError, unsigned flags) {
  const char* caption = vlmTranslateString(isError ? "Ошибка!" : "Внимание!");
  unsigned icon = isError ? RTL_MB_ICONERROR : RTL_MB_ICONWARNING;
  // An icon chosen by the caller is kept; otherwise Yes/No flags 0x4 become 0x14 for an error.
  if ((flags & 0xF0) == 0) flags |= icon;
  void* user = nullptr;
  if (TVyShowMessageFuncEx fx = vyGetShowMessageFuncEx(&user))
    return fx(user, nullptr, 0, flags, caption, text ? text : "");
  if (TVyShowMessageFunc f = vyGetShowMessageFunc()) return f(text ? text : "", isError);
  fprintf(stderr, "%s: %s\n", caption, text ? text : "");
  return defaultAnswer(flags);
}

int vyShowErrorMessageV(void* window, uint32_t code, unsigned flags, const char* fmt, va_list ap) {
  TCString context;
  // The format is translated before the arguments go in, so a translation must keep the same
  // conversions in the same order.
  if (fmt && *fmt) context.vprintf(vlmTranslateString(fmt), ap);
  TCString codeText(vyMessageByCode(code));
  TCString text(context);
  if (!text.isEmpty() && !codeText.isEmpty()) text += "\n";
  text += codeText;
  TCString caption = VRTL_GetFacilityCaption(code);
  if (caption.isEmpty()) caption = vlmTranslateString(vyIsError(code) ? "Ошибка" : "Сообщение");
  // Logged before the display, so the line is on record even while a hook is still waiting for an
  // answer.
  VY_HLogText(code, text.c_str());
  if ((flags & 0xF0) == 0) flags |= vyIsError(code) ? RTL_MB_ICONERROR : (vyIsWarning(code) ? RTL_MB_ICONWARNING : RTL_MB_ICONINFORMATION);
  return rtlShowMessageEx(window, code, flags, caption.c_str(), text.c_str());
}

int VRTL_ShowErrorMessage(void* window, uint32_t code, unsigned flags, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = vyShowErrorMessageV(window, code, flags, fmt, ap);
  va_end(ap);
  return r;
}
int vyShowErrorMessage(void* window, uint32_t code, unsigned flags, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = vyShowErrorMessageV(window, code, flags, fmt, ap);
  va_end(ap);
  return r;
}
int vyShowErrorLibMessage(void* window, uint32_t code, unsigned flags, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = vyShowErrorMessageV(window, code, flags, fmt, ap);
  va_end(ap);
  return r;
}
