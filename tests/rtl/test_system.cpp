// Locks, translation, log and messages, masks, CRC-32C, files, time,
// passwords, modules, transliteration, abort hooks.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "rtl/rtl.h"
#include "rtl_test_env.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"
#include "tests/support/readelf.h"

namespace {

using Clock = std::chrono::steady_clock;
// Whole milliseconds since t, rounded down: 19.9 ms counts as 19. The steady clock keeps the
// figure free of changes to the system time.
long msSince(Clock::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// ---------------------------------------------------------------- locks
TEST(Mutex, CaptureTimesOutWhileAnotherThreadHoldsIt) {
  TCMutex m;
  // held tells the main thread that the lock is taken, so its attempts cannot start too early;
  // done tells the owner to let go.
  std::atomic<bool> held{false}, done{false};
  std::thread owner([&] {
    ASSERT_TRUE(m.capture(100));
    held = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(m.release());
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  struct { long wait; } cases[] = {{0}, {20}, {40}};
  for (const auto& c : cases) {
    auto t0 = Clock::now();
    EXPECT_FALSE(m.capture(c.wait)) << c.wait;
    long took = msSince(t0);
    // Two milliseconds are allowed below the wait for rounding; the wide margin above it is for a
    // busy machine that wakes the thread late.
    EXPECT_GE(took, c.wait - 2) << c.wait;
    EXPECT_LT(took, c.wait + 500) << c.wait;
  }
  // A release by a thread that does not own the lock must report failure.
  EXPECT_FALSE(m.release());  // not ours
  done = true;
  owner.join();
  // The owner has released and ended, so this thread can take the lock. Two captures need two
  // releases, and a third one finds nothing to release.
  EXPECT_TRUE(m.capture(50));
  EXPECT_TRUE(m.capture(0));  // again by the owner: recursive
  EXPECT_TRUE(m.release());
  EXPECT_TRUE(m.release());
  EXPECT_FALSE(m.release());
}

TEST(Mutex, WaitingCaptureSucceedsWhenReleasedInTime) {
  TCAMutex m(true);  // owned by this thread from creation
  std::atomic<bool> got{false};
  // The release has to happen in this thread, because the lock belongs to the thread that captured
  // it.
  std::thread waiter([&] { got = m.capture(2000); if (got) m.release(); });
  // Gives the waiter time to start and block. The check after it holds even if the thread has not
  // started yet, so a slow machine cannot make the test fail here.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(got);
  EXPECT_TRUE(m.release());
  // Joined before got is read, so the waiter's result is final.
  waiter.join();
  EXPECT_TRUE(got);
}

TEST(CriticalSection, IsRecursive) {
  TCCriticalSection* cs = createCrSect();
  cs->enter();
  cs->enter();
  std::atomic<bool> other{false};
  // The attempt comes from a second thread because in this one recursion would let it succeed.
  // tryEnter is used so that the test does not hang while the section is held.
  std::thread t([&] { other = cs->tryEnter(); if (other) cs->leave(); });
  t.join();
  EXPECT_FALSE(other);
  // One leave for each of the two enters above, so the section is free before it is destroyed.
  cs->leave();
  cs->leave();
  freeCrSect(cs);
}

// ---------------------------------------------------------------- translation
TEST(Translation, UntranslatedTextFallsThroughToTheSamePointer) {
  // Starts from an empty table in a known language, so translations left by another test cannot
  // answer here.
  vlmResetTranslations(VLM_LANG_UKRAINIAN);
  const char* src = "Ошибка открытия файла \"%s\"";
  // Pointers are compared, not texts: without a translation the caller gets its own argument back,
  // while vlmFindTranslation reports the miss as null.
  EXPECT_EQ(vlmTranslateString(src), src);
  EXPECT_EQ(vlmFindTranslation(src), nullptr);
  vlmAddTranslation(src, "Помилка відкриття файлу \"%s\"");
  EXPECT_STREQ(vlmTranslateString(src), "Помилка відкриття файлу \"%s\"");
  const char* other = "Другой текст";
  EXPECT_EQ(vlmTranslateString(other), other);
  EXPECT_EQ(vlmTranslateString(nullptr), nullptr);
  // The reset drops the added translation, so the source pointer comes back, and with no language
  // chosen the ID reads -1.
  vlmResetTranslations(VLM_LANG_NONE);
  EXPECT_EQ(vlmTranslateString(src), src);
  EXPECT_EQ(getCurrentLanguageID(), -1);
}

// Translations are printf formats: one whose conversions differ from the
// source's is refused and the source stays, from a file and when added.
TEST(Translation, OnlyTranslationsWithTheSourcesConversionsAreUsed) {
  // used says whether the translation may replace the source. What must agree is the order,
  // number, type and length of the arguments taken; %d and %i count as equal, as do %X and %x. A
  // format that takes other arguments than the caller passes would make printf read wrong ones.
  struct {
    const char* source;
    const char* translation;
    bool used;
  } cases[] = {
      {"Файл '%s' не найден", "Файл '%s' не знайдено", true},
      {"Файл '%s' строка %d", "Рядок %i файлу '%s'", false},        // order differs
      {"Файл '%s', строка %d", "Файл '%-20s', рядок %5i", true},      // flags and width aside
      {"Файл '%s'", "Файл '%s' %n", false},                        // %n
      {"Ключ %s", "Ключ %s %s", false},                             // an extra %s
      {"Ключ %s", "Ключ %d", false},                                // %d for %s
      {"Ключ %s", "Ключ", false},                                   // a conversion missing
      {"Код 0x%08X", "Код 0x%08x", true},
      {"Размер %lld", "Розмір %d", false},                          // length differs
      {"Размер %zu", "Розмір %zu", true},
      {"100%% готово", "100%% готово", true},
      {"Готово на 100%%", "100% готово", false},                       // "% г" starts no valid conversion
      {"Поле %*d", "Поле %d", false},                               // the width argument is lost
      {"Поле %1$s", "Поле %1$s", true},                             // same unusual form
      {"Без формата", "%s", false},
  };
  std::string dir = rtltest::freshDir("transl-fmt");
  // The same table is also written as a translation file: a section for language 2, then one line
  // a row with a tab between source and translation.
  std::string file = "[2]\n";
  for (const auto& c : cases) file += std::string(c.source) + "\t" + c.translation + "\n";
  rtltest::writeAll(dir + "/f.transl", file);
  // The first pass adds the rows by hand and the second loads them from the file, so both ways in
  // are held to the same rule.
  for (int fromFile = 0; fromFile < 2; ++fromFile) {
    if (fromFile) {
      // The load still reports language 2: refused lines are passed over and do not make the whole
      // file fail.
      ASSERT_EQ(initTranslationSystem((dir + "/f.transl").c_str(), 2), 2);
    } else {
      vlmResetTranslations(VLM_LANG_UKRAINIAN);
      for (const auto& c : cases) EXPECT_EQ(vlmAddTranslation(c.source, c.translation), c.used) << c.translation;
    }
    for (const auto& c : cases) {
      EXPECT_EQ(vlmSameFormat(c.source, c.translation), c.used) << c.translation;
      const char* got = vlmTranslateString(c.source);
      // An accepted row is compared by text, because the table may hold its own copy. A refused
      // row must give back the very pointer that was passed in.
      if (c.used) EXPECT_STREQ(got, c.translation) << fromFile;
      else EXPECT_EQ(got, c.source) << c.translation << " " << fromFile;
    }
  }
  vlmResetTranslations(VLM_LANG_NONE);
}

TEST(Translation, FileFormatSectionsAndEscapes) {
  std::string dir = rtltest::freshDir("transl");
  std::string f = dir + "/VyX509Translations.transl";
  // The number after '[' is the language ID and the rest of the header is a name. A tab character
  // splits source from translation, while a written \t or \n stands for the control character
  // inside a text. The sample also has a byte-order mark, a '#' line, one CRLF ending and a line
  // without a tab.
  rtltest::writeAll(f,
                    "\xEF\xBB\xBF# translations\n"
                    "[1 English]\n"
                    "Да\tYes\n"
                    "[2 Українська]\n"
                    "Да\tТак\r\n"
                    "Строка\\tс табом\\n\tРядок\\tз табом\\n\n"
                    "без перевода\n"
                    "\n");
  EXPECT_EQ(initTranslationSystem(f.c_str(), 2), 2);
  EXPECT_EQ(getCurrentLanguageID(), 2);
  // "Да" stands in both sections, so this shows that the text of the requested language was taken.
  // It also shows that the carriage return at the line's end is no part of the translation.
  EXPECT_STREQ(vlmTranslateString("Да"), "Так");
  EXPECT_STREQ(vlmTranslateString("Строка\tс табом\n"), "Рядок\tз табом\n");
  const char* nt = "без перевода";
  // A line without a tab gives no translation, so the source pointer comes back.
  EXPECT_EQ(vlmTranslateString(nt), nt);
  TCStringList langs;
  ASSERT_TRUE(getSupportedLanguages(langs));
  EXPECT_GE(langs.findTag(2), 0);
  EXPECT_GE(langs.findTag(1), 0);

  // The default path: found through VY_TRANSLATIONS_DIR; a missing file falls through.
  setenv("VY_TRANSLATIONS_DIR", dir.c_str(), 1);
  // The result is the language that was loaded, here 1, and the same source text now gives the
  // English entry.
  EXPECT_EQ(initTranslationSystemDefPath("VyX509Translations.transl", 1, 0), 1);
  EXPECT_STREQ(vlmTranslateString("Да"), "Yes");
  // A failed load gives -1 and also drops what was loaded before: "Да" is no longer "Yes" but the
  // caller's own pointer.
  EXPECT_EQ(initTranslationSystemDefPath("NoSuchFile.transl", 2, 0), -1);
  const char* da = "Да";
  EXPECT_EQ(vlmTranslateString(da), da);
  // The variable belongs to the whole process and would steer later lookups to this test's folder.
  unsetenv("VY_TRANSLATIONS_DIR");
  vlmResetTranslations(VLM_LANG_NONE);
}

TEST(Translation, FileNameLanguageSuffix) {
  vlmResetTranslations(VLM_LANG_UKRAINIAN);
  // The suffix goes before the extension. In the next path the dot belongs to a folder name, so
  // the file counts as having no extension and the suffix goes at the end.
  EXPECT_EQ(trAddFNLangSuffix("/cfg/printKeys.xcfg").str(), "/cfg/printKeys_ua.xcfg");
  EXPECT_EQ(trAddFNLangSuffix("/cfg.d/noext").str(), "/cfg.d/noext_ua");
  vlmResetTranslations(VLM_LANG_RUSSIAN);
  EXPECT_EQ(trAddFNLangSuffix("/cfg/printKeys.xcfg").str(), "/cfg/printKeys.xcfg");
  vlmResetTranslations(VLM_LANG_NONE);
}

TEST(Translation, LanguageIsStoredInTheSettings) {
  ASSERT_TRUE(storeLanguageID(2));
  EXPECT_EQ(getStoredLanguageID(-1), 2);
  // An unknown language is refused and must not overwrite the stored 2; the -1 passed below would
  // come back if the setting were gone.
  EXPECT_FALSE(storeLanguageID(77));
  EXPECT_EQ(getStoredLanguageID(-1), 2);
}

// ---------------------------------------------------------------- log and messages
std::vector<std::pair<uint32_t, std::string>> gLines;
int hookA(uint32_t code, const char* text) { gLines.emplace_back(code, std::string("A:") + text); return 0; }
int hookB(uint32_t code, const char* text) { gLines.emplace_back(code, std::string("B:") + text); return 0; }
std::vector<std::string> gDbg;
void display(const char* text) { gDbg.emplace_back(text); }

TEST(Log, OneHookAtATimeAndThePreviousComesBack) {
  gLines.clear();
  // The hook is one setting for the process, so the one found here is kept and put back before the
  // checks.
  TVY_HLogOutFunc before = csSetVY_HLogOutFunc(hookA);
  // 5000000000 does not fit in 32 bits, so the size would come out wrong if the argument were cut.
  VY_HLogFmtText(0xC0800002, "Файл %s, размер %" PRId64, "a.crt", INT64_C(5000000000));
  TVY_HLogOutFunc prev = csSetVY_HLogOutFunc(hookB);
  EXPECT_EQ(prev, &hookA);
  EXPECT_EQ(csGetHLogOutFunc(), &hookB);
  csLogFmtText(0, "info %d", 1);
  // Setting a hook returns the one it replaces; that is how a caller puts the earlier one back
  // without the library keeping a stack.
  EXPECT_EQ(csSetVY_HLogOutFunc(prev), &hookB);
  VRTL_hlog(0x80800002, "warn");
  csSetVY_HLogOutFunc(before);
  VY_HLogFmtText(1, "after");  // no hook of ours
  ASSERT_EQ(gLines.size(), 3u);
  EXPECT_EQ(gLines[0].first, 0xC0800002u);
  EXPECT_EQ(gLines[0].second, "A:Файл a.crt, размер 5000000000");
  EXPECT_EQ(gLines[1].second, "B:info 1");
  EXPECT_EQ(gLines[2].second, "A:warn");
  // The last message is recorded even when none of the test's hooks sees it, which is why "after"
  // is here but not among the three lines.
  EXPECT_EQ(VRTL_lastMesage().str(), "after");
}

// Declared ahead because the tests of library lines stand before its definition.
const char* libTexts(uint32_t code);
std::vector<std::string> gOut;
void logOut(uint32_t code, const char* text) { gOut.push_back(TCFString("%08X %s", code, text).str()); }

TEST(Log, LogOutputFunctionAndLibraryLines) {
  // The facility is the part of a code above its low 16 bits and below the severity: 0xC0800002
  // has facility 0x080 and number 2.
  ASSERT_TRUE(VRTL_AddFacilityMessages(0x080, libTexts, "VyX509", "Ядро"));
  gOut.clear();
  TCsLogOutFunc prev = csSetLogOutFunc(logOut);
  EXPECT_EQ(csGetLogOutFunc(), &logOut);
  // With a code that the registry knows, its text is added after ". "; with code 0 the line below
  // stays as formatted.
  VY_HLogLibFmtText(0xC0800002, "Загрузка '%s'", "a.p12");
  VY_HLogLibFmtText(0, "Готово");
  EXPECT_EQ(csSetLogOutFunc(prev), &logOut);
  VY_HLogFmtText(0, "not seen");
  ASSERT_EQ(gOut.size(), 2u);
  EXPECT_EQ(gOut[0], "C0800002 Загрузка 'a.p12'. Ошибка чтения данных");
  EXPECT_EQ(gOut[1], "00000000 Готово");
  VRTL_RemoveFacilityMessages(0x080);
}

TEST(Log, HookSwapsFromManyThreadsLoseNothing) {
  static std::atomic<int> seen{0};
  // The hook is a plain function pointer and can capture nothing, so it sits in a local struct as
  // a static function and counts in a static variable.
  struct H { static int f(uint32_t, const char*) { ++seen; return 0; } };
  // A static keeps its value between runs in one process, so a repeated test has to start again
  // from zero.
  seen = 0;
  TVY_HLogOutFunc prev = csSetVY_HLogOutFunc(H::f);
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([] { for (int i = 0; i < 500; ++i) VY_HLogFmtText(0, "line %d", i); });
  // The threads must be finished before the hook is taken away, or late lines would miss the count
  // of 4 * 500 = 2000.
  for (auto& t : ts) t.join();
  csSetVY_HLogOutFunc(prev);
  EXPECT_EQ(seen.load(), 2000);
}

TEST(Log, DebugOutputOnlyForEnabledMasks) {
  gDbg.clear();
  TCsDisplayFunc prevD = csSetDisplayFunc(display);
  // Two masks are enabled, so of the four lines that follow the translation line and the one with
  // mask 1 are dropped.
  uint64_t prevM = csSetDbgOutMask(DBG_MASK_API | DBG_MASK_PKCS11);
  csOutDbgText(DBG_MASK_API, "api %d", 1);
  csOutDbgText(DBG_MASK_TRANSLATION, "translation");
  csOutDbgText(DBG_MASK_PKCS11, "Lock token, id: %X", 0x1Fu);
  csOutDbgText(1, "general");
  csSetDbgOutMask(prevM);
  csSetDisplayFunc(prevD);
  ASSERT_EQ(gDbg.size(), 2u);
  EXPECT_EQ(gDbg[0], "api 1");
  EXPECT_EQ(gDbg[1], "Lock token, id: 1F");
  int n = 0;
  const TCDbgMaskDescriptor* d = getDbgMaskDesctiptors(&n);
  std::vector<uint64_t> masks;
  for (int i = 0; i < n; ++i) masks.push_back(d[i].mask);
  // The masks are looked up by number, so a changed value of the constant behind one would show
  // here.
  EXPECT_NE(std::find(masks.begin(), masks.end(), 512u), masks.end());
  EXPECT_NE(std::find(masks.begin(), masks.end(), 0x4000u), masks.end());
  EXPECT_NE(std::find(masks.begin(), masks.end(), 8192u), masks.end());
  // The entry after the last has a null name, so the list can be walked without the count.
  EXPECT_EQ(d[n].name, nullptr);
}

TEST(Log, DebugLogFolderIsPrivate) {
  // Neither sub nor log exists yet, so enabling the log has to make the whole path, with access
  // for the owner alone.
  std::string dir = rtltest::freshDir("dbg") + "/sub/log";
  ASSERT_TRUE(enableDebugLog(dir.c_str()));
  EXPECT_EQ(getDBGLogDir().str(), dir);
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Debug lines pass only while their mask is enabled; 512 is switched on for this one line and
  // the earlier mask comes back after it.
  uint64_t prev = csSetDbgOutMask(512);
  csOutDbgText(512, "debug line");
  VY_HLogFmtText(0xC0800001, "log line");
  csSetDbgOutMask(prev);
  // Asked for while the log is still on, because the test needs the name of the file that was just
  // written.
  std::string file = getDBGLogFileName().str();
  disableDebugLog();
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = vytest::FileText(file);
  EXPECT_NE(text.find("debug line"), std::string::npos);
  EXPECT_NE(text.find("C0800001 log line"), std::string::npos);
  // An existing folder with a wider mode is narrowed.
  std::string wide = rtltest::freshDir("dbgwide");
  chmod(wide.c_str(), 0755);
  ASSERT_TRUE(enableDebugLog(wide.c_str()));
  disableDebugLog();
  ASSERT_EQ(stat(wide.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The default folder is under the user's state folder.
  EXPECT_NE(getDBGLogDir().str().find("/Velmar"), std::string::npos);
}

const char* libTexts(uint32_t code) {
  // Knows a single code and answers null for the rest, which lets the tests see what the registry
  // does with an unknown number of a known facility.
  switch (code) {
    case 0xC0800002: return "Ошибка чтения данных";
    default: return nullptr;
  }
}

// The arguments of the last call to showHookEx, with the texts copied so that they can be checked
// after the call has returned.
struct Shown { void* window; uint32_t code; unsigned flags; std::string caption, text; void* user; };
Shown gShown;
int showHookEx(void* user, void* window, uint32_t code, unsigned flags, const char* caption, const char* text) {
  gShown = Shown{window, code, flags, caption, text, user};
  // An answer that differs from the "no" given without a display, so the caller's result proves
  // that it came from this hook.
  return RTL_IDYES;
}
std::vector<std::pair<std::string, int>> gSimple;
int showHook(const char* text, int isError) {
  gSimple.emplace_back(text, isError);
  return RTL_IDOK;
}

TEST(Messages, RegistryTexts) {
  // The facility is given here in its place inside a code, while the removal below uses the short
  // form 0x080; both must mean the same entry.
  ASSERT_TRUE(VRTL_AddFacilityMessages(0x00800000, libTexts, "VyX509", "Библиотека VyX509"));
  EXPECT_STREQ(VRTL_GetTextMessage(0xC0800002), "Ошибка чтения данных");
  // For an unknown number this call gives an empty text, whereas vyMessageByCode makes a generic
  // one that names the code and the library.
  EXPECT_STREQ(VRTL_GetTextMessage(0xC0800099), "");
  const char* unknown = vyMessageByCode(0xC0800099);
  EXPECT_NE(strstr(unknown, "C0800099"), nullptr);
  EXPECT_NE(strstr(unknown, "VyX509"), nullptr);
  EXPECT_EQ(vyMessageByCode(0xC0800099), unknown);  // the registry's text, the same each time
  EXPECT_STREQ(VRTL_GetTextMessage(rtlErrorCode(-ENOENT)), strerror(ENOENT));
  // ENOENT is 2 on Linux: the negative errno becomes the low part of an error code in a facility
  // of its own, and the system's text is found through it.
  EXPECT_EQ(rtlErrorCode(-ENOENT), 0xC0400002u);
  ASSERT_TRUE(VRTL_RemoveFacilityMessages(0x080));
  EXPECT_STREQ(VRTL_GetTextMessage(0xC0800002), "");
}

TEST(Messages, DisplayHooks) {
  ASSERT_TRUE(VRTL_AddFacilityMessages(0x080, libTexts, "VyX509", "Библиотека VyX509"));
  // The extended display gets window, code, flags, caption and text.
  int user = 5;
  void* prevUser = nullptr;
  TVyShowMessageFuncEx prevEx = vySetShowMessageFuncEx(showHookEx, &user, &prevUser);
  // The caller gives YESNO alone. The error icon is added because the code has error severity, the
  // caption is the title registered for the facility, and the registry's text follows on a second
  // line.
  int r = vyShowErrorMessage(reinterpret_cast<void*>(0x1234), 0xC0800002, RTL_MB_YESNO, "Загрузка %s", "a.p12");
  EXPECT_EQ(r, RTL_IDYES);
  EXPECT_EQ(gShown.user, &user);
  EXPECT_EQ(gShown.window, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(gShown.code, 0xC0800002u);
  EXPECT_EQ(gShown.flags, RTL_MB_YESNO | RTL_MB_ICONERROR);
  EXPECT_EQ(gShown.caption, "Библиотека VyX509");
  EXPECT_EQ(gShown.text, "Загрузка a.p12\nОшибка чтения данных");
  EXPECT_EQ(VRTL_lastMesage().str(), "Загрузка a.p12\nОшибка чтения данных");
  // Both the function and its user pointer go back; the pointer refers to a local variable that
  // ends with this test.
  vySetShowMessageFuncEx(prevEx, prevUser);

  // The plain display (text, isError).
  gSimple.clear();
  TVyShowMessageFunc prev = vySetShowMessageFunc(showHook, nullptr);
  EXPECT_EQ(rtlShowMessage("PIN неверен", 1, 0), RTL_IDOK);
  // 0x8 at the top marks a warning and 0xC an error, so the plain display must get 0 as isError
  // for this call.
  vyShowErrorLibMessage(nullptr, 0x80800002, 0, "Срок %d", 3);
  ASSERT_EQ(gSimple.size(), 2u);
  EXPECT_EQ(gSimple[0], std::make_pair(std::string("PIN неверен"), 1));
  EXPECT_EQ(gSimple[1].second, 0);  // a warning code
  // rfind from position 0 is a test for a prefix: the formatted text and the line break come
  // first, and the wording after them is left open.
  EXPECT_EQ(gSimple[1].first.rfind("Срок 3\n", 0), 0u);
  vySetShowMessageFunc(prev);

  // Without a display the answer is the one that does nothing.
  TVyShowMessageFunc keep = vySetShowMessageFunc(nullptr);
  void* keepUser = nullptr;
  TVyShowMessageFuncEx keepEx = vySetShowMessageFuncEx(nullptr, nullptr, &keepUser);
  EXPECT_EQ(rtlShowMessageEx(nullptr, 0, RTL_MB_YESNO, "c", "t"), RTL_IDNO);
  EXPECT_EQ(rtlShowMessageEx(nullptr, 0, RTL_MB_OKCANCEL, "c", "t"), RTL_IDCANCEL);
  EXPECT_EQ(rtlShowMessage("t", 0), RTL_IDOK);
  vySetShowMessageFunc(keep);
  vySetShowMessageFuncEx(keepEx, keepUser);
  VRTL_RemoveFacilityMessages(0x080);
}

// ---------------------------------------------------------------- masks, CRC
TEST(Masks, WildcardTable) {
  // cs is the expected result with case and ic the one without. The mask has to cover the whole
  // text: "a?" fails on "abc" because c is left over. A '?' needs one character, so it fails on an
  // empty text, while '*' accepts it.
  struct { const char* text; const char* mask; bool cs; bool ic; } cases[] = {
      {"Иванов", "Ив*", true, true},
      {"Иванов", "ив*", false, true},
      {"abc", "a?c", true, true},
      {"abc", "a?", false, false},
      {"", "*", true, true},
      {"", "?", false, false},
      {"", "", true, true},
      {"a", "", false, false},
      {"ab", "x*;*b", true, true},        // alternatives
      {"Ї", "?", true, true},             // one character of two bytes
      {"aXbXc", "a*b*c", true, true},
      {"abcd", "a*c", false, false},
      {"ПЕТРЕНКО", "*ренко", false, true},
      {"file.p12", "*.P12", false, true},
      {"a*b", "a*b", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(containsMask(c.text, c.mask), c.cs) << c.text << " ~ " << c.mask;
    EXPECT_EQ(containsMaskIC(c.text, c.mask), c.ic) << c.text << " ~ " << c.mask << " (IC)";
  }
}

TEST(Crc32c, CheckValueAndChaining) {
  EXPECT_EQ(zCrc32c(0, "123456789", 9), 0xE3069283u);
  // No data leaves the start value as it was, which is what makes chaining with an empty piece
  // harmless.
  EXPECT_EQ(zCrc32c(0, "", 0), 0u);
  // The result of the first piece is the start value of the second, so data can be summed in
  // parts: "1234" and then "56789" give the value of the whole.
  EXPECT_EQ(zCrc32c(zCrc32c(0, "1234", 4), "56789", 5), 0xE3069283u);
  uint8_t zeros[32] = {};
  EXPECT_EQ(zCrc32c(0, zeros, 32), 0x8A9136AAu);  // RFC 3720 B.4
}

// ---------------------------------------------------------------- files
TEST(Files, PathTable) {
  // An absolute second part replaces the folder, a backslash becomes a slash, and no slash is
  // doubled. For a new extension the dot is optional, and a dot in a folder name is not taken for
  // one: "/a/b.c/d" gets ".txt" at its end.
  struct { TCString got; const char* want; } cases[] = {
      {makePathName("/a/b", "c"), "/a/b/c"},
      {makePathName("/a/b/", "c"), "/a/b/c"},
      {makePathName("/a", "nctx\\x.pft"), "/a/nctx/x.pft"},
      {makePathName("", "c"), "c"},
      {makePathName("/a", "/abs"), "/abs"},
      {makePathName("/", "c"), "/c"},
      {extractDirectory("/a/b/c.txt"), "/a/b"},
      {extractDirectory("/a/b/c.txt", false), "/a/b/"},
      {extractDirectory("c.txt"), ""},
      {extractFileName("/a/b/c.txt"), "c.txt"},
      {changeFileExt("/a/b.c/d", "txt"), "/a/b.c/d.txt"},
      {changeFileExt("/a/d.old", ".new"), "/a/d.new"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.str(), c.want);
}

TEST(Files, AtomicSaveKeepsTheOldFileOnFailure) {
  std::string dir = rtltest::freshDir("atomic");
  std::string f = dir + "/data.bin";
  ASSERT_EQ(writeBuff(f.c_str(), "old", 3), 0);
  ASSERT_EQ(writeBuff(f.c_str(), "new content", 11), 0);
  EXPECT_EQ(vytest::FileText(f), "new content");

  // A write that cannot complete (file size limit) fails and leaves the file.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal ends the process when a write passes the size limit. Ignored, it lets
  // the write fail with an error that the save can report.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Just the soft limit is lowered; the hard one stays, so the process may raise it again without
  // special rights.
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string big(1000, 'x');
  // Three ways of saving the same 1000 bytes, far above the limit of 16: a raw buffer, a memory
  // stream and a string list. Each must fail by itself.
  int r = writeBuff(f.c_str(), big.data(), static_cast<int64_t>(big.size()));
  TCMemoryIOStream ms(big.data(), static_cast<int64_t>(big.size()));
  int r2 = ms.saveToFile(f.c_str());
  TCStringList lines;
  lines.add(big.c_str());
  int r3 = lines.saveToFile(f.c_str());
  // Restored before the checks, since the limit also holds for a file that the test's own output
  // may be sent to.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_LT(r, 0);
  EXPECT_LT(r2, 0);
  EXPECT_LT(r3, 0);
  EXPECT_EQ(vytest::FileText(f), "new content");
  // No temporary file is left behind.
  int entries = 0;
  // The count below leaves out "." and ".." but takes other names that begin with a dot, because a
  // temporary file may well be hidden.
  DIR* d = opendir(dir.c_str());
  while (struct dirent* e = readdir(d)) entries += e->d_name[0] != '.' || strlen(e->d_name) > 2;
  closedir(d);
  EXPECT_EQ(entries, 1);
  // A folder that does not exist: an error, nothing made.
  EXPECT_LT(writeBuff((dir + "/no/such/x").c_str(), "a", 1), 0);
}

TEST(Files, WholeFileHelpers) {
  std::string dir = rtltest::freshDir("files");
  std::string f = dir + "/a.txt";
  ASSERT_EQ(saveStr(f.c_str(), "рядок\n"), 0);
  int64_t len = 0;
  uint8_t* b = readFileBuff(f.c_str(), &len);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), static_cast<size_t>(len)), "рядок\n");
  // A zero byte follows the content and is not part of len, so the buffer can also be read as a C
  // string.
  EXPECT_EQ(b[len], 0);
  freeFileBuff(b);
  int err = 0;
  EXPECT_EQ(readFileBuff((f + ".x").c_str(), &len, &err), nullptr);
  // The reason comes back as a negative errno, which tells a missing file from other failures that
  // also return null.
  EXPECT_EQ(err, -ENOENT);
  ASSERT_EQ(makeDirectory((dir + "/x/y").c_str()), 0);
  // The target here is a folder and the file keeps its name in it; copyFile below takes the full
  // target name.
  EXPECT_EQ(copyFileTo(f.c_str(), (dir + "/x/y").c_str()), 0);
  EXPECT_EQ(vytest::FileText(dir + "/x/y/a.txt"), "рядок\n");
  // The last argument refuses to replace an existing file, so the second copy to the same name
  // must fail.
  EXPECT_EQ(copyFile(f.c_str(), (dir + "/x/y/a.txt").c_str(), true), -EEXIST);
  EXPECT_LT(copyFile((f + ".none").c_str(), (dir + "/b").c_str()), 0);
  struct Acc { std::string data; int chunks = 0; } acc;
  // A lambda without captures can be passed as a plain function pointer; its state travels through
  // the void pointer. Returning true asks for the next chunk.
  ASSERT_EQ(enumFileData(f.c_str(), [](void* c, const void* p, size_t n) {
              auto* a = static_cast<Acc*>(c);
              a->data.append(static_cast<const char*>(p), n);
              ++a->chunks;
              return true;
            }, &acc, 4), 0);
  EXPECT_EQ(acc.data, "рядок\n");
  // Five Cyrillic letters of two bytes and a line feed make 11 bytes, so chunks of 4 come as 4, 4
  // and 3.
  EXPECT_EQ(acc.chunks, 3);
  int h = openFile(f.c_str(), OF_READ);
  ASSERT_GE(h, 0);
  EXPECT_EQ(getFileLength(h), 11);
  char buf[16] = {};
  EXPECT_EQ(readFile(h, buf, 11), 11);
  EXPECT_EQ(closeFile(h), 0);
  EXPECT_LT(openFile((dir + "/none").c_str(), OF_READ), 0);
  TCString name;
  fileNameFromDate("log", dir.c_str(), "req_", name);
  // The middle of the name depends on the current date, so just the folder, the prefix and the
  // extension are checked.
  EXPECT_EQ(name.str().rfind(dir + "/req_", 0), 0u);
  EXPECT_TRUE(name.endsWith(".log"));
}

// ---------------------------------------------------------------- time
TEST(Time, ZoneConversionsRoundTrip) {
  const char* oldTz = getenv("TZ");
  // Copied because the pointer from getenv may no longer hold the old value once setenv has
  // changed the variable.
  std::string saved = oldTz ? oldTz : "";
  // In this form the sign is reversed: EET-2 is two hours ahead of UTC. Summer time runs from the
  // last Sunday of March to the last Sunday of October.
  setenv("TZ", "EET-2EEST,M3.5.0/3,M10.5.0/4", 1);  // Kyiv rules, no zone database needed
  tzset();
  struct { time_t utc; long offset; } cases[] = {
      {1704067200, 7200},    // 2024-01-01 00:00 UTC, winter
      {1719792000, 10800},   // 2024-07-01 00:00 UTC, summer
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gmToLocal(c.utc) - c.utc, c.offset);
    EXPECT_EQ(localToGM(gmToLocal(c.utc)), c.utc);
    // getTimeZoneAt counts the other way round, as seconds to add to local time to get UTC: -7200
    // in winter.
    EXPECT_EQ(getTimeZoneAt(c.utc), -c.offset);
    // With true the UTC time is broken down into local fields. asTime_t(false) leads back to UTC,
    // and asTime_t(true) gives the local clock reading as a number.
    TCWinSysTime st(c.utc, true);
    EXPECT_EQ(st.asTime_t(false), c.utc);
    EXPECT_EQ(st.asTime_t(true), gmToLocal(c.utc));
    EXPECT_EQ(st.getUTC().asTime_t(false), c.utc);
  }
  // Zero is left alone in both directions instead of moving by the two hours of the zone.
  EXPECT_EQ(gmToLocal(0), 0);
  EXPECT_EQ(localToGM(0), 0);
  TCWinSysTime st(1704067200 + 3723, true);  // 01:02:03 UTC = 03:02:03 local on 1 January 2024
  EXPECT_EQ(st.dateTimeStr().str(), "01.01.2024 03:02:03");
  // gm_dateTimeStr turns UTC into local time before writing it; dateTimeStr below writes the
  // number as it stands, hence 01 and not 03 for the hour.
  EXPECT_EQ(gm_dateTimeStr(1704067200 + 3723).str(), "01.01.2024 03:02:03");
  EXPECT_EQ(dateTimeStr(1704067200 + 3723).str(), "01.01.2024 01:02:03");
  EXPECT_EQ(time_t2Str(1704067200, T2S_DATE).str(), "01.01.2024");
  if (oldTz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(Time, SystemTimeAndDosRoundTrips) {
  // A signed 32-bit time ends at 2147483647, so this value would be lost anywhere it passed
  // through one.
  EXPECT_EQ(TCWinSysTime(2100, 1, 1).asTime_t(), INT64_C(4102444800));  // past 2038: 64-bit times
  for (time_t t : {time_t(0), time_t(951782400) /* 2000-02-29 */, time_t(4102444799) /* 2099-12-31 23:59:59 */}) {
    TCWinSysTime st;
    time_t2systemtime(t, st);
    EXPECT_EQ(systemtime2time_t(st), t);
  }
  TCWinSysTime leap(2000, 2, 29);
  EXPECT_TRUE(leap.isValid());
  EXPECT_FALSE(TCWinSysTime(2001, 2, 29).isValid());
  // A date that does not exist gives 0 and does not roll over to 1 March.
  EXPECT_EQ(TCWinSysTime(2001, 2, 29).asTime_t(), 0);
  TCWinSysTime st(2024, 2, 28, 23, 0, 0);
  // One hour after 23:00 on 28 February of a leap year is midnight of the 29th; the day of the
  // week has to be worked out anew as well.
  st.addInterval(3600);
  EXPECT_EQ(st.dateTimeStr().str(), "29.02.2024 00:00:00");
  EXPECT_EQ(st.wDayOfWeek, 4);  // Thursday
  // The DOS form keeps seconds in steps of two. The time is 01:02:04, so nothing is lost; with
  // 3723 alone it would end in an odd second and not come back the same.
  time_t t = 1704067200 + 3723 + 1;  // even seconds survive the DOS form
  uint16_t d, tm;
  UnixToDos(t, &d, &tm);
  EXPECT_EQ(DosToUnix(d, tm), t);
}

// ---------------------------------------------------------------- passwords
TEST(Password, DefaultComesFromTheSettingAndPolicyTable) {
  // Missing: the setting is made with the default given to the build.
  rtlSettings().deleteValue("Security", "DefaultPassword");
  TCSecret fromBuild = rtlDefaultStartPassword();
  EXPECT_EQ(fromBuild.length(), 8);
  // Read through a second settings object, which shows that asking for the default also stored it.
  EXPECT_TRUE(TCSettings("vyrtl").exists("Security", "DefaultPassword"));
  ASSERT_EQ(rtlSettings().writeString("Security", "DefaultPassword", "31415926"), 0);
  // A null default leaves the password to come from the setting, while 8 and 32 become the length
  // limits for the table below.
  setPassMinMax(8, 32, nullptr);
  int mn = 0, mx = 0;
  EXPECT_STREQ(getPassMinMax(&mn, &mx).c_str(), "31415926");
  EXPECT_EQ(mn, 8);
  EXPECT_EQ(mx, 32);
  setTestPassword("Test1234");
  // level chooses how strict the check is. Level 1 looks at length, level 2 also refuses one
  // repeated character, and level 3 the default and test passwords. Level 4 wants letters with
  // digits. At level 6 "letters123" has two classes in 10 characters and fails; a capital letter
  // or 13 characters makes it pass. The last row has 33 characters.
  struct { const char* pw; int level; bool good; } cases[] = {
      {"short", 1, false},
      {"longenough", 1, true},
      {"aaaaaaaaaa", 1, true},
      {"aaaaaaaaaa", 2, false},
      {"31415926", 3, false},           // the default password
      {"Test1234", 3, false},           // the test password
      {"onlyletters", 4, false},
      {"letters123", 4, true},
      {"12345678", 5, false},
      {"abcdefgh", 5, false},
      {"Ab1defgh", 5, true},
      {"letters123", 6, false},
      {"Letters123", 6, true},
      {"letters123456", 6, true},       // two classes, 12 characters or more
      {"Пароль2024!", 6, true},
      {"x12345678901234567890123456789012", 1, false},  // over the maximum
  };
  for (const auto& c : cases) EXPECT_EQ(testPassword(c.pw, c.level) != 0, c.good) << c.pw << " @" << c.level;
  setTestPassword(nullptr);
  EXPECT_TRUE(getTestPassword().empty());
  // Room for eight characters and the terminator. The text is copied out in both cases; only the
  // return value tells whether the length was eight.
  char buf[9];
  EXPECT_TRUE(checkPasswLen8("12345678", buf, sizeof buf));
  EXPECT_STREQ(buf, "12345678");
  EXPECT_FALSE(checkPasswLen8("1234", buf, sizeof buf));
  EXPECT_STREQ(buf, "1234");
  setPassMinMax(0, 0, "explicit");
  // Null pointers are accepted for limits the caller does not need.
  EXPECT_STREQ(getPassMinMax(nullptr, nullptr).c_str(), "explicit");
}

// A reader racing a setter sees one whole value or the other, never a torn or
// freed one: the getters hand out copies made under the lock.
TEST(Password, GettersRacingSettersSeeWholeValues) {
  // Very different lengths make a mixed value easy to see: neither a part of the long one nor a
  // short one with remains of the other would equal a or b.
  const std::string a(200, 'a'), b = "bb";
  // Both values are set before the thread starts, so even the first read finds one of the two
  // expected texts.
  setTestPassword(a.c_str());
  setPassMinMax(0, 0, a.c_str());
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    for (int i = 0; i < 20000; ++i) {
      const std::string& v = (i % 2) ? a : b;
      setTestPassword(v.c_str());
      setPassMinMax(0, 0, v.c_str());
    }
    stop = true;
  });
  int reads = 0, bad = 0;
  // Goes on until the setter is done, and for at least 1000 reads in case that thread finishes
  // early.
  while (!stop || reads < 1000) {
    const TCSecret t = getTestPassword(), d = getPassMinMax(nullptr, nullptr);
    // Failures are counted and checked once at the end, so a broken lock does not flood the output
    // with thousands of messages.
    for (const TCSecret* s : {&t, &d}) bad += !(s->equals(a.c_str()) || s->equals(b.c_str()));
    ++reads;
  }
  setter.join();
  EXPECT_EQ(bad, 0) << "of " << reads;
  setTestPassword(nullptr);
}

// ---------------------------------------------------------------- modules
TEST(Modules, AbsoluteOrBesideAModuleOnly) {
  // The module is found by an address inside it. zCrc32c belongs to the runtime library, so the
  // result is that library's file and not the test program.
  TCString self = getModuleFileName(reinterpret_cast<const void*>(&zCrc32c));
  ASSERT_FALSE(self.isEmpty());
  // The library's real file: libvyx509rtl.so.<version>, behind the links of its
  // SONAME and of the plain name.
  EXPECT_EQ(std::string(extractFileName(self.c_str()).c_str()).rfind("libvyx509rtl.so.", 0), 0u) << self.c_str();
  void* h = loadLibraryEx(self.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(getProcAddress(h, "no_such_symbol_vy"), nullptr);
  freeLibrary(h);
  h = loadLibraryEx("libvyx509rtl.so");  // beside libvyx509rtl.so itself
  ASSERT_NE(h, nullptr);
  freeLibrary(h);
  h = loadLibraryEx("vyx509rtl");  // the short name finds the SONAME file beside it
  ASSERT_NE(h, nullptr);
  // The dynamic linker's record of the opened module holds the path it was loaded from, which
  // shows the file that the short name was turned into.
  link_map* opened = nullptr;
  ASSERT_EQ(dlinfo(h, RTLD_DI_LINKMAP, &opened), 0);
  EXPECT_EQ(std::string(extractFileName(opened->l_name).c_str()), runtimeLibraryName("vyx509rtl").str());
  freeLibrary(h);
  // A name with a folder in it has to be absolute; otherwise the current folder would decide which
  // library gets loaded.
  EXPECT_EQ(loadLibraryEx("sub/libvyx509rtl.so"), nullptr);    // relative path refused
  EXPECT_EQ(loadLibraryEx("../bin/libvyx509rtl.so"), nullptr);
  EXPECT_EQ(loadLibraryEx("libnonexistent_vy.so"), nullptr);
  EXPECT_EQ(loadLibraryEx(""), nullptr);
}

// A file is trusted only when its owner and mode could be read and pass:
// a missing file, or one in a folder that cannot be searched, is not.
TEST(Modules, TrustNeedsAFileWhoseOwnerAndModeAreRead) {
  const std::string dir = rtltest::freshDir("trust");
  const std::string file = dir + "/module.so";
  rtltest::writeAll(file, "x");
  const std::string closed = dir + "/closed";
  // Made with full access for the owner first, because the file inside has to be written before
  // the folder is closed.
  ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
  rtltest::writeAll(closed + "/module.so", "x");
  const struct {
    const char* what;
    std::string path;
    mode_t mode;  // of the file; 0: left as it is
    bool trusted;
  } cases[] = {
      {"private file", file, 0600, true},
      {"written by the group", file, 0620, false},
      {"missing file", dir + "/absent.so", 0, false},
      {"unsearchable folder", closed + "/module.so", 0, geteuid() == 0},  // root reads through any mode
  };
  // Without the search bit the file's owner and mode cannot be read, though the file itself is a
  // private one like that of the first row.
  ASSERT_EQ(chmod(closed.c_str(), 0), 0);
  for (const auto& c : cases) {
    // The first two rows share one file, so the mode is set right before the check it belongs to.
    if (c.mode != 0) chmod(c.path.c_str(), c.mode);
    EXPECT_EQ(isTrustedFile(c.path.c_str()), c.trusted) << c.what;
  }
  EXPECT_FALSE(isTrustedFile(nullptr));
  // Opened again so that the folder can be emptied later.
  chmod(closed.c_str(), 0700);
  EXPECT_EQ(loadTrustedLibrary((dir + "/absent.so").c_str()), nullptr);
  EXPECT_EQ(std::string(getLoadLibraryError().c_str()), "file cannot be checked");
}

TEST(Modules, FileVersionIsTheStampedNote) {
  VY_NEED_ORACLE(vytest::Oracle::kReadelf);
  const std::string rtlFile = getModuleFileName(reinterpret_cast<const void*>(&zCrc32c)).str();
  const std::vector<unsigned> stamped = vytest::ReadelfVersion(rtlFile);
  ASSERT_EQ(stamped.size(), 4u) << "libvyx509rtl.so carries no version note";
  rtl::BuildVersion bv = rtl::buildVersion();
  EXPECT_EQ(stamped, (std::vector<unsigned>{bv.major, bv.minor, bv.patch, bv.build}));
  // Files with and without the note, each checked against readelf.
  const std::string self = getModuleFileName(nullptr).str();
  // The runtime library, the test program, a system program and a text file that is no ELF file at
  // all; readelf decides for each whether a version is to be expected.
  for (const std::string& f : {rtlFile, self, std::string("/bin/true"), std::string(VY_SOURCE_DIR "/README.md")}) {
    TCModuleVersionInfo vi;
    const std::vector<unsigned> want = vytest::ReadelfVersion(f);
    EXPECT_EQ(getFileVerInfo(f.c_str(), vi), !want.empty()) << f;
    if (!want.empty()) {
      EXPECT_EQ((std::vector<unsigned>{vi.major, vi.minor, vi.release, vi.build}), want) << f;
    }
  }
  TCModuleVersionInfo none;
  EXPECT_FALSE(getFileVerInfo("/bin/true", none));
  EXPECT_FALSE(getFileVerInfo("/no/such/file.so", none));
  // Failed lookups must leave the version at zero, not at values from a file that was only partly
  // read.
  EXPECT_EQ(none.asUInt64(), 0u);
  EXPECT_EQ(TCModuleVersionInfo(reinterpret_cast<const void*>(&zCrc32c)).asString().str(),
            TCString::format("%u.%u.%u.%u", stamped[0], stamped[1], stamped[2], stamped[3]).str());
}

// ---------------------------------------------------------------- transliteration
TEST(Translit, OfficialTable2010Examples) {
  // зг becomes "zgh", since "zh" already stands for ж. Є, Ї, Й, Ю and Я have a longer form at the
  // start of a word: Єнакієве gives "Ye" first and "ie" inside. The soft sign and the apostrophe
  // are dropped, and a word in capitals stays in capitals.
  struct { const char* ua; const char* lat; } cases[] = {
      {"Алушта", "Alushta"}, {"Борщагівка", "Borshchahivka"}, {"Вінниця", "Vinnytsia"},
      {"Гадяч", "Hadiach"}, {"Згорани", "Zghorany"}, {"Ґалаґан", "Galagan"},
      {"Рівне", "Rivne"}, {"Єнакієве", "Yenakiieve"}, {"Наєнко", "Naienko"},
      {"Житомир", "Zhytomyr"}, {"Закарпаття", "Zakarpattia"}, {"Медвин", "Medvyn"},
      {"Іршава", "Irshava"}, {"Їжакевич", "Yizhakevych"}, {"Кадиївка", "Kadyivka"},
      {"Йосипівка", "Yosypivka"}, {"Стрий", "Stryi"}, {"Олексій", "Oleksii"},
      {"Київ", "Kyiv"}, {"Миколаїв", "Mykolaiv"}, {"Ужгород", "Uzhhorod"},
      {"Харків", "Kharkiv"}, {"Біла Церква", "Bila Tserkva"}, {"Чернівці", "Chernivtsi"},
      {"Гоща", "Hoshcha"}, {"Юрій", "Yurii"}, {"Крюківка", "Kriukivka"},
      {"Яготин", "Yahotyn"}, {"Ічня", "Ichnia"}, {"Знам'янка", "Znamianka"},
      {"Розгон", "Rozghon"}, {"Русь", "Rus"}, {"КИЇВ", "KYIV"}, {"АБ 123456", "AB 123456"},
  };
  for (const auto& c : cases) EXPECT_EQ(uaTranslit(c.ua).str(), c.lat) << c.ua;
  TCString f;
  // The colon, the blank, the slash and the question mark become one underscore each, which is why
  // two stand after "Zapyt".
  EXPECT_EQ(uaTranslitFileName(f, "Запит: Іван/Петро?", "p10").str(), "Zapyt__Ivan_Petro_.p10");
}

TEST(KeyboardLayout, FromTheEnvironment) {
  // The keyboard variable is a list whose first entry counts, so "ua,us" is Ukrainian. The rows
  // without it fall back to the language of the locale, with "C" taken as English.
  struct { const char* xkb; const char* lang; const char* sn3; } cases[] = {
      {"us", nullptr, "eng"}, {"ua,us", nullptr, "ukr"}, {"ru", nullptr, "rus"},
      {nullptr, "uk_UA.UTF-8", "ukr"}, {nullptr, "C", "eng"}, {nullptr, "en_GB.UTF-8", "eng"},
  };
  const char* keep[] = {"XKB_DEFAULT_LAYOUT", "LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::pair<std::string, bool>> saved;
  // The value is copied together with whether it was set, because an empty variable and a missing
  // one are restored differently.
  for (const char* k : keep) {
    const char* v = getenv(k);
    saved.emplace_back(v ? v : "", v != nullptr);
  }
  for (const auto& c : cases) {
    // Cleared before each row, so neither the machine's own settings nor the row before can decide
    // the result.
    for (const char* k : keep) unsetenv(k);
    if (c.xkb) setenv("XKB_DEFAULT_LAYOUT", c.xkb, 1);
    if (c.lang) setenv("LANG", c.lang, 1);
    EXPECT_EQ(getKBLayoutNameSN3().str(), c.sn3) << (c.xkb ? c.xkb : c.lang);
  }
  for (size_t i = 0; i < 4; ++i) {
    if (saved[i].second) setenv(keep[i], saved[i].first.c_str(), 1);
    else unsetenv(keep[i]);
  }
}

// ---------------------------------------------------------------- abort hooks
void hookClears(int* show) { *show = 0; }
int gCalls = 0;
// Leaves the flag alone, so a change of show can be traced to hookClears.
void hookCounts(int*) { ++gCalls; }

TEST(Abort, HooksRunInOrderAndMayClearTheMessage) {
  gCalls = 0;
  ASSERT_TRUE(addAbortHook(hookCounts));
  // The same function cannot be added twice; otherwise the count at the end would be 4 and not 2.
  EXPECT_FALSE(addAbortHook(hookCounts));
  int show = 1;
  doOnAnbort(&show);
  EXPECT_EQ(show, 1);
  ASSERT_TRUE(addAbortHook(hookClears));
  setAbortring(1);
  EXPECT_EQ(isAbortring(), 1);
  // Now both hooks run: the counter reaches 2 and hookClears sets show to 0, which tells the
  // caller not to show the message.
  doOnAnbort(&show);
  EXPECT_EQ(show, 0);
  EXPECT_EQ(gCalls, 2);
  setAbortring(0);
  // Hooks belong to the process, so these are taken out before another test can set off an abort.
  removeAbortHook(hookCounts);
  removeAbortHook(hookClears);
}

}  // namespace

namespace {
// Has three kinds of answer: a real text for number 1, an empty one for number 2 and the generic
// "UNDEF" for the rest. The supplement below knows 1 and 3, so number 1 is the one they share.
const char* ownTexts(uint32_t code) { return code == 0xC0C00001 ? "own one" : (code == 0xC0C00002 ? "" : "UNDEF"); }
const char* supplementTexts(uint32_t code) { return code == 0xC0C00001 || code == 0xC0C00003 ? "supplement" : ""; }
}  // namespace

// Two modules whose codes share a facility: the facility's own texts first,
// then the supplement's; a code neither knows keeps the generic text.
TEST(Messages, FacilitySupplementAnswersWhatTheOwnTextsDoNot) {
  ASSERT_TRUE(VRTL_AddFacilityMessages(0x0C0, ownTexts, "P11", "Tokens"));
  ASSERT_TRUE(VRTL_AddFacilitySupplement(0xC0C00000, supplementTexts));
  // The same facility in its short form; the call succeeds although the supplement is already
  // there.
  ASSERT_TRUE(VRTL_AddFacilitySupplement(0x0C0, supplementTexts));  // once only
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {{0xC0C00001, "own one"}, {0xC0C00002, ""}, {0xC0C00003, "supplement"}, {0xC0C00004, "UNDEF"}};
  // Number 3 shows that a generic answer from the own texts does not stop the search, and number 4
  // that it comes back when the supplement has nothing either.
  for (const auto& c : cases) EXPECT_STREQ(VRTL_GetTextMessage(c.code), c.text) << std::hex << c.code;
  // The own registration replaced (as the token library repeats it) keeps the supplement.
  ASSERT_TRUE(VRTL_AddFacilityMessages(0x0C0, ownTexts, "P11", "Tokens"));
  EXPECT_STREQ(VRTL_GetTextMessage(0xC0C00003), "supplement");
  // Removes the own texts alone: the supplement is held separately and goes on answering for the
  // facility.
  VRTL_RemoveFacilityMessages(0x0C0);
  EXPECT_STREQ(VRTL_GetTextMessage(0xC0C00003), "supplement");
}
