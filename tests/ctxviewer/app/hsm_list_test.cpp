// The HSM token list text: written and read back through the hooks and a
// file, with the edge cases of its entries (missing keys and sections, cut
// and refused texts, unsigned slot identifiers, hexadecimal flags, 64-bit
// times) and the log lines of each failure. Python's configparser reads the
// saved file as the INI text it is meant to be.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "ctxviewer/gui_test_env.h"
#include "ctxviewer/model/TCHSMTokens.h"
#include "rtl/files.h"
#include "rtl/ini.h"
#include "rtl/log.h"
#include "rtl/timeutil.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

namespace {
namespace hsmlist {

// One captured log line. The text is a copy, so it can be examined after the logging call has
// returned.
struct LogLine {
  uint32_t code;
  std::string text;
};
// The log sink has no user pointer, so captureLog finds the running test's lines through this
// global. While it is null, lines are dropped.
std::vector<LogLine>* gLines = nullptr;

// A null text is stored as an empty string, since a std::string must not be built from a null
// pointer.
int captureLog(uint32_t code, const char* text) {
  if (gLines != nullptr) gLines->push_back({code, text != nullptr ? text : ""});
  return 0;
}

// What the hooks see and answer.
struct HookState {
  std::string text;            // the list text the load hook hands over
  // Zero lets the load or save succeed; another value makes it fail, and the list logs that value
  // as the code of the line.
  uint32_t loadResult = 0;
  uint32_t saveResult = 0;
  // The lines of the latest save, one element per line and without line ends.
  std::vector<std::string> saved;
  int loads = 0;
};

// The text is parsed before the result is returned, so a failing hook can still leave a filled INI
// behind, as in HookFailuresAndMissingHooks.
uint32_t loadHook(TCMemIniFile* ini, void* user) {
  auto* state = static_cast<HookState*>(user);
  ++state->loads;
  ini->loadFromText(state->text.c_str());
  return state->loadResult;
}

// Clearing first keeps lines of an earlier save out of the comparison. The lines are recorded even
// when the hook is set to answer with a failure.
uint32_t saveHook(const TCStringList& lines, void* user) {
  auto* state = static_cast<HookState*>(user);
  state->saved.clear();
  for (int i = 0; i < lines.count(); ++i) state->saved.emplace_back(lines.textAt(i));
  return state->saveResult;
}

// Gives each test a list whose storage is state_ in memory and a log sink that collects into
// lines_. A test sets state_.text and calls load, or calls save and reads state_.saved, then
// checks which codes were logged.
class HsmListTest : public ::testing::Test {
 protected:
  // gLines is set before the sink is installed, so no line is lost between the two steps.
  void SetUp() override {
    gLines = &lines_;
    previous_ = csSetVY_HLogOutFunc(&captureLog);
    list_.setHooks(&loadHook, &saveHook, &state_);
  }
  // The former sink comes back first; only then is gLines cleared, as lines_ is about to be
  // destroyed with the fixture.
  void TearDown() override {
    csSetVY_HLogOutFunc(previous_);
    gLines = nullptr;
  }

  // Serial and token name are derived from the nick: "first" gives "ser-first" and "HSM_SLfirst",
  // which the round trip expects word for word. The entry is handed over to list_ and must not be
  // deleted by the test; the returned pointer is valid while the entry stays in the list, and a
  // load drops it.
  TCHSMTokenDescriptor* add(const char* nick, uint32_t slot, uint32_t flags = 0, int64_t time = 1700000000) {
    auto* e = new TCHSMTokenDescriptor();
    e->mediaType = 18;
    e->setNick(nick);
    e->setSerial((std::string("ser-") + nick).c_str());
    e->setTokenName((std::string("HSM_SL") + nick).c_str());
    e->slotId = slot;
    e->flags = flags;
    e->setOwner("owner text");
    e->modifyDate = time;
    list_.insert(e);
    return e;
  }

  // Joins the saved lines into a text that loadHook can take, which closes the circle from save to
  // load.
  std::string savedText() const {
    std::string out;
    for (const auto& l : state_.saved) out += l + "\n";
    return out;
  }

  // The log lines with the code.
  std::vector<std::string> logged(uint32_t code) const {
    std::vector<std::string> out;
    for (const auto& l : lines_)
      if (l.code == code) out.push_back(l.text);
    return out;
  }

  TCHSMTokens list_;
  // The hooks get the address of this member, so changing it between calls changes what the next
  // load or save sees.
  HookState state_;
  std::vector<LogLine> lines_;
  TVY_HLogOutFunc previous_ = nullptr;
};

}  // namespace hsmlist
}  // namespace

using hsmlist::HsmListTest;

TEST_F(HsmListTest, RoundTripKeepsEveryField) {
  // 0x9A3C51E7 is 2587644391, which would print as a negative number if the slot were treated as
  // signed. The time does not fit a signed 32-bit value.
  add("first", 0x9A3C51E7u, 1, 4102444800LL);  // a slot above 2^31, a time after 2038
  // Flags 0x10 tell the number bases apart: they are written as "10" and would come back as ten if
  // read as decimal. Time 0 has to survive as a stored value and not be taken for a missing one.
  add("Второй", 7, 0x10, 0);
  ASSERT_TRUE(list_.save(true));
  const std::vector<std::string> expected = {"[hsm]", "count=2", "[token.0]", "media=18", "nick=first",
                                             "serial=ser-first", "tokenName=HSM_SLfirst", "slot=2587644391",
                                             "flags=1", "owner=owner text", "modifyDate=4102444800"};
  ASSERT_GE(state_.saved.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(state_.saved.begin(), state_.saved.begin() + expected.size()), expected);
  // Two lines for the [hsm] header and its count, then nine for each entry: the section name and
  // eight keys.
  EXPECT_EQ(state_.saved.size(), 2u + 2u * 9u);

  TCHSMTokens back;
  state_.text = savedText();
  back.setHooks(&hsmlist::loadHook, nullptr, &state_);
  ASSERT_TRUE(back.load(true));
  ASSERT_EQ(back.count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TCHSMTokenDescriptor* a = list_.at(i);
    const TCHSMTokenDescriptor* b = back.at(i);
    // The back pointer has to name the list that was loaded, not the one that was saved.
    EXPECT_EQ(b->list, &back);
    EXPECT_STREQ(b->nick, a->nick);
    EXPECT_STREQ(b->serial, a->serial);
    EXPECT_STREQ(b->tokenName, a->tokenName);
    EXPECT_STREQ(b->owner, a->owner);
    EXPECT_EQ(b->slotId, a->slotId);
    EXPECT_EQ(b->flags, a->flags) << "flags are written and read hexadecimal";
    EXPECT_EQ(b->mediaType, a->mediaType);
    EXPECT_EQ(b->modifyDate, a->modifyDate);
  }
  // Covers both the save and the load, since the sink has been collecting from the start of the
  // test.
  EXPECT_TRUE(lines_.empty());
  // The nick is Cyrillic, so comparing without case for ASCII letters alone would not find it.
  EXPECT_EQ(back.findByLabel("ВТОРОЙ"), back.at(1)) << "labels compare without regard to case";
  EXPECT_EQ(back.findByLabel("third"), nullptr);
}

TEST_F(HsmListTest, EmptyListIsTwoLines) {
  ASSERT_TRUE(list_.save(true));
  EXPECT_EQ(state_.saved, (std::vector<std::string>{"[hsm]", "count=0"}));
}

TEST_F(HsmListTest, EntryEdgeCases) {
  // Lengths on both sides of each limit: a nick may have 63 bytes and an owner 64, while 128 is
  // one too many for a token name.
  const std::string nick63(63, 'n');
  const std::string nick64(64, 'n');
  const std::string owner64(64, 'o');
  const std::string owner65(65, 'o');
  const std::string name128(128, 't');
  // The keys shared by most entries. Nick, slot and flags are left to each case, so that one of
  // them can be missing or wrong while the rest is good.
  const std::string base = "media=18\nserial=S1\ntokenName=HSM_SL1\n";
  struct Case {
    std::string name, entry;
    bool kept;
    // The key the log line must name when the entry is refused; empty for a kept entry.
    std::string badKey;
    uint32_t slot, flags;
    std::string owner;
    // -1 stands for the time of loading.
    int64_t time;
  };
  // Slots end up as unsigned 32-bit values: "-1" becomes 0xFFFFFFFF and "-2147483648" becomes
  // 0x80000000, but 4294967296 is refused. Flags are hexadecimal with or without "0x", so "1F" is
  // 31. A text too long for nick or token name refuses the entry here, whereas the setters cut it.
  // The owner is optional: 65 bytes lose the owner, not the entry.
  const std::vector<Case> cases = {
      {"plain", base + "nick=a\nslot=1\nflags=1\nowner=x\nmodifyDate=5", true, "", 1, 1, "x", 5},
      {"slot above 2^31", base + "nick=a\nslot=4294967295\nflags=0\nmodifyDate=5", true, "", 0xFFFFFFFFu, 0, "", 5},
      {"negative slot text", base + "nick=a\nslot=-1\nflags=0\nmodifyDate=5", true, "", 0xFFFFFFFFu, 0, "", 5},
      {"negative slot 2^31", base + "nick=a\nslot=-2147483648\nflags=0\nmodifyDate=5", true, "", 0x80000000u, 0, "",
       5},
      {"slot beyond 32 bits", base + "nick=a\nslot=4294967296\nflags=0", false, "slot", 0, 0, "", 0},
      {"slot missing", base + "nick=a\nflags=0", false, "slot", 0, 0, "", 0},
      {"slot not a number", base + "nick=a\nslot=abc\nflags=0", false, "slot", 0, 0, "", 0},
      {"flags hexadecimal", base + "nick=a\nslot=2\nflags=1F\nmodifyDate=5", true, "", 2, 0x1F, "", 5},
      {"flags with 0x", base + "nick=a\nslot=2\nflags=0x10\nmodifyDate=5", true, "", 2, 0x10, "", 5},
      {"flags missing", base + "nick=a\nslot=2", false, "flags", 0, 0, "", 0},
      {"media missing", "serial=S1\ntokenName=HSM_SL1\nnick=a\nslot=2\nflags=0", false, "media", 0, 0, "", 0},
      {"nick of 63", base + "nick=" + nick63 + "\nslot=2\nflags=0\nmodifyDate=5", true, "", 2, 0, "", 5},
      {"nick of 64", base + "nick=" + nick64 + "\nslot=2\nflags=0", false, "nick", 0, 0, "", 0},
      {"nick empty", base + "nick=\nslot=2\nflags=0", false, "nick", 0, 0, "", 0},
      {"nick with a control character", base + "nick=a\x01z\nslot=2\nflags=0", false, "nick", 0, 0, "", 0},
      {"token name of 128", "media=18\nserial=S1\ntokenName=" + name128 + "\nnick=a\nslot=2\nflags=0", false,
       "tokenName", 0, 0, "", 0},
      {"serial missing", "media=18\ntokenName=HSM_SL1\nnick=a\nslot=2\nflags=0", false, "serial", 0, 0, "", 0},
      {"owner of 64", base + "nick=a\nslot=2\nflags=0\nowner=" + owner64 + "\nmodifyDate=5", true, "", 2, 0, owner64,
       5},
      {"owner of 65 is dropped", base + "nick=a\nslot=2\nflags=0\nowner=" + owner65 + "\nmodifyDate=5", true, "", 2, 0,
       "", 5},
      {"64-bit time", base + "nick=a\nslot=2\nflags=0\nmodifyDate=253402300799", true, "", 2, 0, "", 253402300799LL},
      {"time missing is now", base + "nick=a\nslot=2\nflags=0", true, "", 2, 0, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    state_.text = "[hsm]\ncount=1\n[token.0]\n" + c.entry + "\n";
    // Taken before the load, so a time filled in by the load must lie between this value and a
    // second reading afterwards.
    const time_t before = u_time();
    // A refused entry does not make the load fail; it is left out of the list and logged.
    ASSERT_TRUE(list_.load(true));
    ASSERT_EQ(list_.count(), c.kept ? 1 : 0);
    const auto bad = logged(0xC0800032u);
    if (c.kept) {
      EXPECT_TRUE(bad.empty());
      EXPECT_EQ(list_.at(0)->slotId, c.slot);
      EXPECT_EQ(list_.at(0)->flags, c.flags);
      EXPECT_EQ(std::string(list_.at(0)->owner), c.owner);
      if (c.time >= 0) {
        EXPECT_EQ(list_.at(0)->modifyDate, c.time);
      } else {
        EXPECT_GE(list_.at(0)->modifyDate, static_cast<int64_t>(before));
        EXPECT_LE(list_.at(0)->modifyDate, static_cast<int64_t>(u_time()));
      }
      // A kept entry is written back as it was read (slot unsigned, flags hexadecimal).
      ASSERT_TRUE(list_.save(false));
      TCHSMTokens again;
      // A separate state for the second list: its text is the output of the save just made, while
      // state_ goes on serving list_.
      hsmlist::HookState copy;
      copy.text = savedText();
      again.setHooks(&hsmlist::loadHook, nullptr, &copy);
      ASSERT_TRUE(again.load(true));
      ASSERT_EQ(again.count(), 1);
      EXPECT_EQ(again.at(0)->slotId, c.slot);
      EXPECT_EQ(again.at(0)->flags, c.flags);
    } else {
      // One line per refused entry, naming the offending key in quotes.
      ASSERT_EQ(bad.size(), 1u);
      EXPECT_NE(bad[0].find("'" + c.badKey + "'"), std::string::npos) << bad[0];
    }
  }
}

TEST_F(HsmListTest, SectionsAndCounts) {
  // The slot equals the section number, so the slots found after a load show which sections were
  // read and in what order.
  auto section = [](int i) {
    char buf[256];
    snprintf(buf, sizeof buf, "[token.%d]\nmedia=18\nnick=n%d\nserial=S\ntokenName=T\nslot=%d\nflags=0\n", i, i, i);
    return std::string(buf);
  };
  struct Case {
    const char* name;
    std::string text;
    bool loaded;
    std::vector<uint32_t> slotIds;
    uint32_t code;  // of the one log line (0: none)
  };
  // The count bounds the section numbers, not the number of entries: count=3 looks at 0, 1 and 2,
  // skips a missing one silently and follows the numbers, not the order in the text. A count of
  // two billion must finish by what exists. A missing or negative count is a successful load of
  // nothing, whereas a missing [hsm] section is a failure.
  const std::vector<Case> cases = {
      {"second entry lacks its slot", "[hsm]\ncount=2\n" + section(0) +
                                          "[token.1]\nmedia=18\nnick=b\nserial=S\ntokenName=T\nflags=0\n",
       true, {0}, 0xC0800032u},
      {"a missing section is skipped", "[hsm]\ncount=3\n" + section(0) + section(2), true, {0, 2}, 0},
      {"sections beyond the count are not read", "[hsm]\ncount=1\n" + section(0) + section(1), true, {0}, 0},
      {"sections are read in the order of their numbers", "[hsm]\ncount=3\n" + section(2) + section(1), true, {1, 2},
       0},
      {"a huge count reads what exists", "[hsm]\ncount=2000000000\n" + section(5), true, {5}, 0},
      {"no count", "[hsm]\n" + section(0), true, {}, 0},
      {"negative count", "[hsm]\ncount=-4\n" + section(0), true, {}, 0},
      {"no hsm section", section(0), false, {}, 0xC0800049u},
      {"empty text", "", false, {}, 0xC0800049u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    // Added anew in each round, so every case also proves that load drops former entries, even
    // when it fails.
    add("stale", 99);
    state_.text = c.text;
    EXPECT_EQ(list_.load(true), c.loaded);
    std::vector<uint32_t> slotIds;
    for (const TCHSMTokenDescriptor* e : list_) slotIds.push_back(e->slotId);
    EXPECT_EQ(slotIds, c.slotIds) << "the old entries are gone";
    if (c.code == 0) {
      EXPECT_TRUE(lines_.empty());
    } else {
      ASSERT_EQ(lines_.size(), 1u);
      EXPECT_EQ(lines_[0].code, c.code);
      // A refused entry names its key, while a failed load names the operation.
      const char* part = c.code == 0xC0800032u ? "'slot'" : "Загрузка списка HSM-токенов";
      EXPECT_NE(lines_[0].text.find(part), std::string::npos) << lines_[0].text;
    }
    // Without logging only a bad entry is still named in the log.
    lines_.clear();
    // The argument silences the message about the load as a whole; the line about a refused entry
    // comes regardless.
    list_.load(false);
    for (const auto& l : lines_) EXPECT_EQ(l.code, 0xC0800032u) << l.text;
  }
}

TEST_F(HsmListTest, HookFailuresAndMissingHooks) {
  add("kept", 3);
  // The list passes the hook's own code on to the log, so the same value is expected in the line
  // below.
  state_.loadResult = 0xC0400002u;
  state_.text = "[hsm]\ncount=0\n";
  EXPECT_FALSE(list_.load(true));
  EXPECT_EQ(list_.count(), 0) << "a failed load leaves the list empty";
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].code, 0xC0400002u);
  EXPECT_NE(lines_[0].text.find("Загрузка списка HSM-токенов."), std::string::npos) << lines_[0].text;

  lines_.clear();
  // The failed load has emptied the list, so there has to be an entry again for the save.
  add("kept", 3);
  state_.saveResult = 0xC0400005u;
  EXPECT_FALSE(list_.save(true));
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].code, 0xC0400005u);
  EXPECT_NE(lines_[0].text.find("Сохранение изменений списка HSM-токенов."), std::string::npos);

  // No hooks and no file name: both fail without a word, the entries stay.
  lines_.clear();
  // Without a source there is nothing to read, so load gives up before it clears anything; this
  // differs from a failing hook, which costs the entries.
  TCHSMTokens bare;
  auto* e = new TCHSMTokenDescriptor();
  bare.insert(e);
  // insert sets the back pointer, even for an entry with no other field filled in.
  EXPECT_EQ(e->list, &bare);
  EXPECT_FALSE(bare.load(true));
  EXPECT_FALSE(bare.save(true));
  EXPECT_EQ(bare.count(), 1);
  EXPECT_TRUE(lines_.empty());
  // Holds as long as no other test in this process fills the program's list or gives it hooks or a
  // file name.
  EXPECT_EQ(hsmTokenList().count(), 0);
  EXPECT_FALSE(hsmTokenList().load(true)) << "the program's own list has neither hooks nor a file";
  EXPECT_TRUE(lines_.empty());
}

TEST_F(HsmListTest, TextsAreCutToTheirRoomAndControlCharactersRefused) {
  TCHSMTokenDescriptor e;
  EXPECT_TRUE(e.setNick(std::string(100, 'x').c_str()));
  // 63 bytes of text; the limit counts bytes, not letters.
  EXPECT_EQ(strlen(e.nick), 63u);
  // Two-byte letters are never cut in half: 40 of them (80 bytes) keep 31.
  std::string cyrillic;
  for (int i = 0; i < 40; ++i) cyrillic += "Ж";
  EXPECT_TRUE(e.setNick(cyrillic.c_str()));
  // Room for 63 bytes holds 31 whole letters of two bytes, 62 in all; a 32nd would need 64.
  EXPECT_EQ(strlen(e.nick), 62u);
  EXPECT_TRUE(e.setTokenName(std::string(300, 't').c_str()));
  EXPECT_EQ(strlen(e.tokenName), 127u);
  EXPECT_TRUE(e.setOwner(std::string(70, 'o').c_str()));
  // The owner takes 64 bytes, one more than nick and serial, in line with the owner cases of
  // EntryEdgeCases.
  EXPECT_EQ(strlen(e.owner), 64u);
  EXPECT_TRUE(e.setSerial(std::string(64, 's').c_str()));
  EXPECT_EQ(strlen(e.serial), 63u);
  for (const char* bad : {"a\nb", "a\rb", "tab\there", "del\x7f", "[token.9]\x01"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(e.setNick(bad));
    // A refused text empties the field: the Cyrillic nick set above must not remain after the
    // first bad one.
    EXPECT_STREQ(e.nick, "");
  }
  // A copy takes texts, slot, flags, media type, time and list, never the open token.
  e.setNick("copy me");
  e.slotId = 0xFFFFFFF0u;
  e.flags = 1;
  e.mediaType = 18;
  // 2^40 needs more than 32 bits, so a copy through a narrower type would lose it.
  e.modifyDate = 1LL << 40;
  e.list = &list_;
  TCHSMTokenDescriptor c(e);
  EXPECT_STREQ(c.nick, "copy me");
  EXPECT_EQ(c.slotId, e.slotId);
  EXPECT_EQ(c.flags, 1u);
  EXPECT_EQ(c.modifyDate, 1LL << 40);
  // The copy carries the pointer to the list although nobody has inserted it there.
  EXPECT_EQ(c.list, &list_);
  EXPECT_EQ(c.token, nullptr);
}

TEST_F(HsmListTest, FileIsSavedAtomicallyAndReadsBack) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  const std::string file = guitest::tempRoot() + "/hsm-list.ini";
  TCHSMTokens onFile;
  onFile.setFileName(file.c_str());
  // Slot and flags have values whose unsigned and hexadecimal forms differ from signed or decimal
  // ones: 0xFEDCBA98 is 4275878552 and 0x11 is written as "11".
  for (auto [nick, slot, flags] : {std::tuple{"one", 0xFEDCBA98u, 0x11u}, std::tuple{"two", 5u, 0u}}) {
    auto* e = new TCHSMTokenDescriptor();
    e->mediaType = 18;
    e->setNick(nick);
    e->setSerial("S");
    e->setTokenName("HSM_SL");
    e->slotId = slot;
    e->flags = flags;
    e->modifyDate = 4102444800LL;
    onFile.insert(e);
  }
  ASSERT_TRUE(onFile.save(true));
  // Python reads the file as an INI text: unsigned slot, hexadecimal flags, 64-bit time.
  int status = 0;
  // An independent reader shows that the format is plain INI and not just something the program
  // understands itself. Setting optionxform to str keeps the case of the keys, which configparser
  // would otherwise lower.
  const std::string out = guitest::runCommand(
      "python3 -c \"import configparser,sys; c=configparser.ConfigParser(); c.optionxform=str; c.read(sys.argv[1]); "
      "print(c['hsm']['count'], int(c['token.0']['slot']), int(c['token.0']['flags'],16), c['token.0']['modifyDate'], "
      "c['token.1']['nick'])\" " +
          file,
      &status);
  EXPECT_EQ(status, 0);
  // 17 is the flags text "11" read in base 16; the slot prints as a positive number.
  EXPECT_EQ(out, "2 4275878552 17 4102444800 two\n");

  // Without a load hook the list is read from its file.
  TCHSMTokens back;
  back.setFileName(file.c_str());
  ASSERT_TRUE(back.load(true));
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back.at(0)->slotId, 0xFEDCBA98u);
  EXPECT_EQ(back.at(0)->flags, 0x11u);

  // A failed write, fsync or rename keeps the old file and is logged with the file name.
  onFile.at(1)->setNick("changed");
  const std::string before = vytest::FileText(file);
  for (TFileFault fault : {TFileFault::Write, TFileFault::Fsync, TFileFault::Rename}) {
    lines_.clear();
    // Armed again right before each save, because the fault hits the next file operation of its
    // kind.
    rtlFailNextFileOp(fault);
    EXPECT_FALSE(onFile.save(true));
    EXPECT_EQ(vytest::FileText(file), before);
    // The sink gets one line for the whole failed save, whichever step broke.
    ASSERT_EQ(logged(0xC0800003u).size(), 1u);
    EXPECT_NE(logged(0xC0800003u)[0].find(file), std::string::npos);
  }
  // A missing file: the load fails and says so.
  lines_.clear();
  TCHSMTokens missing;
  missing.setFileName((guitest::tempRoot() + "/no-such-list.ini").c_str());
  EXPECT_FALSE(missing.load(true));
  EXPECT_EQ(lines_.size(), 1u);
}
