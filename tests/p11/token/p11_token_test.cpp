// Sessions, login with repeated PIN prompts and attempt messages, PIN changes
// (also the change a token demands) and the kept PIN, against SoftHSM2 and
// the forwarding module; pkcs11-tool logs in with the PINs set here.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/devices/password_dialogs.h"
#include "p11/cryptoki/p11_lib.h"
#include "p11/token/p11_token.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"
#include "tests/p11/support/softhsm_env.h"

namespace {

using Inject = void (*)(const char*, CK_RV, int);
using TokenFlags = void (*)(CK_FLAGS, CK_FLAGS);
using Clear = void (*)();

// RTLD_NOLOAD gives a handle only for a module that is already in the process, so the function
// found works on the same module state as the token layer. Null means that the module is not
// loaded or has no such entry.
template <typename F>
F ForwardEntry(const char* module, const char* name) {
  void* handle = dlopen(module, RTLD_NOW | RTLD_NOLOAD);
  return handle != nullptr ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

// What the password callbacks answer, and what they and the message box saw.
struct Dialogs {
  std::vector<std::string> pins;     // answers of the PIN prompt, in order; none left: cancel
  std::vector<std::string> newPins;  // answers of the new-PIN dialog
  int asked = 0, madeNew = 0;
  int askSize = 0;
  std::vector<std::string> messages;
};
// The state is global because the registered callbacks are plain functions that get nothing of the
// fixture. SetUp replaces it, so answers and counts do not pass from one test to the next.
Dialogs g_dialogs;
// Tokens made by this process: each gets a label of its own.
int g_tokensMade = 0;

// Takes the next answer off the front of the list. At most size - 1 characters are copied and the
// last byte is set to 0, so size must be at least 1. With no answers left the buffer stays
// untouched and false stands for a cancelled dialog.
bool answer(std::vector<std::string>& answers, char* buffer, int size) {
  if (answers.empty()) return false;
  strncpy(buffer, answers.front().c_str(), static_cast<size_t>(size - 1));
  buffer[size - 1] = 0;
  answers.erase(answers.begin());
  return true;
}

// The count goes up before the answer is looked for, so a cancelled prompt is counted as well.
bool askPin(void*, char* buffer, int size) {
  ++g_dialogs.asked;
  g_dialogs.askSize = size;
  return answer(g_dialogs.pins, buffer, size);
}

bool makePin(void*, char* buffer, int size) {
  ++g_dialogs.madeNew;
  return answer(g_dialogs.newPins, buffer, size);
}

// Records the text and answers OK at once, so no test waits for a message box.
int showMessage(const char* text, int) {
  g_dialogs.messages.emplace_back(text);
  return RTL_IDOK;
}

// A token of its own in SoftHSM's free slot (as SO: user PIN set), reached
// through the module of the kind; each test gets a fresh one.
class P11Token : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_SOFTHSM();
    g_dialogs = Dialogs();
    registerPCBK(askPin, nullptr, makePin, nullptr);
    previousShow_ = vySetShowMessageFunc(showMessage);
    vlmResetTranslations(VLM_LANG_RUSSIAN);
    clear_ = ForwardEntry<Clear>(VY_P11_FORWARD, "fwd_clear");
    inject_ = ForwardEntry<Inject>(VY_P11_FORWARD, "fwd_inject");
    flags_ = ForwardEntry<TokenFlags>(VY_P11_FORWARD, "fwd_token_flags");
    // The entries are checked before the first is called. clear_ then runs before each test as
    // well as after it, so injected results do not reach the next one.
    ASSERT_TRUE(clear_ && inject_ && flags_);
    clear_();
    MakeToken();
  }
  void TearDown() override {
    registerPCBK(nullptr, nullptr, nullptr, nullptr);
    vySetShowMessageFunc(previousShow_);
    vlmResetTranslations(VLM_LANG_NONE);
    // SetUp can stop before clear_ is set, for instance when the test is skipped, and TearDown
    // runs even then.
    if (clear_) clear_();
  }

  // Follows the order PKCS#11 asks for: initialise the token with the SO PIN, open a session, log
  // in as SO, and only then set the user PIN.
  void MakeToken() {
    TCP11Slots slots;
    ASSERT_EQ(P11GetLibs().getSlotList(slots, vytest::kSoftHsmKind, nullptr, 0), 0u);
    TCP11Slot* empty = slots.findEmpty();
    ASSERT_NE(empty, nullptr);
    // The counter makes the label unique within the process, and ToolLogin uses that label to pick
    // this token among those made earlier.
    made_ = ++g_tokensMade;
    const std::string label = "vy-token-" + std::to_string(made_);
    ASSERT_EQ(empty->initialize(vytest::kSoPin, label.c_str()), 0u);
    // The serial is read after initialisation. SlotOf needs it to find the same token again
    // through another module, where its slot may stand elsewhere in the list.
    serial_ = empty->getSerial();
    TCP11Token so;
    // login needs a writable buffer of full size and not a literal, because a forced PIN change
    // writes the new PIN back into it.
    char soPin[kP11PinBufferSize] = {};
    strcpy(soPin, vytest::kSoPin);
    ASSERT_EQ(so.startSession(empty, true), 0u);
    ASSERT_EQ(so.login(soPin, true), 0u);
    ASSERT_EQ(so.setUserPin(vytest::kUserPin), 0u);
    // The login state is shared by an application's sessions on a token, so the SO session has to
    // end before a test logs in as the user.
    so.close();
  }

  // The token's slot under the module of the kind (kept by the fixture).
  TCP11Slot* SlotOf(uint32_t kind) {
    TCP11Slots slots;
    EXPECT_EQ(P11GetLibs().getSlotList(slots, kind, nullptr, 0), 0u);
    TCP11Slot* slot = slots.bySerial(serial_.c_str());
    EXPECT_NE(slot, nullptr);
    // The list is local, so the slot is copied. Each copy has its own heap allocation, which keeps
    // earlier pointers valid when the vector grows. A missing slot is reported above and replaced
    // by an empty one, so the caller never gets null.
    slots_.push_back(std::make_unique<TCP11Slot>(slot != nullptr ? *slot : TCP11Slot()));
    return slots_.back().get();
  }

  // A separate process logs in directly through the SoftHSM module, so the answer reflects the PIN
  // on the token and not one kept in this process. 0 means that the PIN was accepted.
  int ToolLogin(const std::string& pin) {
    int status = -1;
    vytest::RunCommand("pkcs11-tool --module " VY_SOFTHSM_MODULE " --token-label vy-token-" + std::to_string(made_) +
                           " --login --pin " + vytest::Quoted(pin) + " -O >/dev/null 2>&1",
                       &status);
    return status;
  }

  std::string serial_;
  int made_ = 0;
  std::vector<std::unique_ptr<TCP11Slot>> slots_;
  Clear clear_ = nullptr;
  Inject inject_ = nullptr;
  TokenFlags flags_ = nullptr;
  TVyShowMessageFunc previousShow_ = nullptr;
};

TEST_F(P11Token, WrongPinThenTheCallbacksPin) {
  TCP11Token token;
  g_dialogs.pins = {"2222", vytest::kUserPin};
  // SoftHSM reports a low count after a wrong PIN; a token without counters is wanted here.
  flags_(0, CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY);
  // Three logins take place: "9999" from the argument, "2222" from the first prompt, and the right
  // PIN from the second. That makes two prompts and one message.
  EXPECT_EQ(token.open("9999", SlotOf(vytest::kForwardKind)), 0u);
  EXPECT_TRUE(token.isOpened());
  EXPECT_EQ(g_dialogs.asked, 2);
  EXPECT_EQ(g_dialogs.askSize, kP11PromptPinSize);
  // The first wrong PIN only brings the prompt back; the second shows the text.
  ASSERT_EQ(g_dialogs.messages.size(), 1u);
  EXPECT_EQ(g_dialogs.messages[0], "PIN-код введен неверно!");
  EXPECT_FALSE(token.needsLogin(false));
  EXPECT_TRUE(token.needsLogin(true));  // a user session is logged out for an SO request
  EXPECT_EQ(token.lastResult(), 0u);
}

TEST_F(P11Token, CancelledPromptAndOtherFailures) {
  TCP11Token token;
  // No answers are queued, so askPin returns false, and the cancellation replaces the token's own
  // wrong-PIN code.
  EXPECT_EQ(token.open("9999", SlotOf(vytest::kSoftHsmKind)), 0xC0800024u) << "the user cancelled the prompt";
  EXPECT_EQ(g_dialogs.asked, 1);
  registerGPCBK(refusePassPrompt, nullptr);
  EXPECT_EQ(token.open("9999", SlotOf(vytest::kSoftHsmKind)), 0xC080003Fu) << "no prompt: the token's answer stands";
  registerGPCBK(askPin, nullptr);
  // The count is still 1, which shows that the refusing callback was used in place of askPin
  // during the second open.
  EXPECT_EQ(g_dialogs.asked, 1);
  inject_("C_Login", CKR_PIN_LOCKED, 1);
  // The module's code appears in the low part of the result: CKR_PIN_LOCKED is 0xA4, and
  // 0xC0C00000 + 0xA4 gives 0xC0C000A4.
  EXPECT_EQ(token.open(vytest::kUserPin, SlotOf(vytest::kForwardKind)), 0xC0C000A4u);
  EXPECT_NE(std::string(token.lastError().c_str()).find("CKR_PIN_LOCKED"), std::string::npos);
  TCP11Token unbound;
  char pin[kP11PinBufferSize] = "1111";
  // A token that was never bound to a slot answers login and changePin with codes of their own,
  // while logout succeeds because there is nothing to end.
  EXPECT_EQ(unbound.login(pin), 0xC0C00003u);
  EXPECT_EQ(unbound.changePin("", "2222"), 0xC0C00305u);
  EXPECT_EQ(unbound.logout(), 0u);
}

// Attempt messages by the token's counters, the module's kind and the HSM's count.
TEST_F(P11Token, AttemptMessagesFollowTheTokenFlags) {
  const std::string wrong = "PIN-код введен неверно!";
  const struct {
    uint32_t kind;
    CK_FLAGS flags;
    std::string message;
  } cases[] = {
      {vytest::kForwardKind, CKF_USER_PIN_FINAL_TRY,
       wrong + "\nВнимание!\nУ Вас осталась последняя попытка для ввода корректного PIN-кода!"},
      {vytest::kForwardKind, CKF_USER_PIN_COUNT_LOW,
       wrong + "У Вас осталось < 3-х попыток для ввода корректного PIN-кода!"},
      {vytest::kHsmKind, CKF_USER_PIN_COUNT_LOW | 0x03000000,
       wrong + "\nВыполнено 3 некорректных попыток подключения к токену из 7 допустимых!"},
  };
  // Flags and the failing login are set in both forwarding modules, and the kind of the case
  // decides which one is used. In the last case the top byte of 0x03000000 is 3, the number of
  // failed attempts in the expected text.
  for (const auto& c : cases) {
    g_dialogs.messages.clear();
    g_dialogs.pins = {vytest::kUserPin};
    flags_(c.flags, 0);
    ForwardEntry<TokenFlags>(VY_P11_FORWARD_HSM, "fwd_token_flags")(c.flags, 0);
    inject_("C_Login", CKR_PIN_INCORRECT, 1);
    ForwardEntry<Inject>(VY_P11_FORWARD_HSM, "fwd_inject")("C_Login", CKR_PIN_INCORRECT, 1);
    TCP11Token token;
    EXPECT_EQ(token.open(vytest::kUserPin, SlotOf(c.kind)), 0u);
    // One failed login is enough for a message here because a flag about the remaining attempts is
    // set. In the test with those flags cleared the first failure stays silent.
    ASSERT_EQ(g_dialogs.messages.size(), 1u) << c.kind;
    EXPECT_EQ(g_dialogs.messages[0], c.message);
  }
  // The fixture clears only the plain forwarding module. Without this call the flags and injected
  // results would stay in the HSM one for later tests.
  ForwardEntry<Clear>(VY_P11_FORWARD_HSM, "fwd_clear")();
}

TEST_F(P11Token, ForcedChangeSetsTheNewPin) {
  const std::string newPin = "new-pin-2222";
  flags_(CKF_USER_PIN_TO_BE_CHANGED, 0);
  g_dialogs.newPins = {newPin};
  TCP11Token token;
  char pin[kP11PinBufferSize] = {};
  strcpy(pin, vytest::kUserPin);
  ASSERT_EQ(token.startSession(SlotOf(vytest::kForwardKind), true), 0u);
  EXPECT_EQ(token.login(pin), 0u);
  EXPECT_EQ(g_dialogs.madeNew, 1);
  // login has written the new PIN over the old one in the caller's buffer, so a caller that uses
  // the buffer again has the valid PIN.
  EXPECT_STREQ(pin, newPin.c_str());
  token.close();
  EXPECT_EQ(ToolLogin(newPin), 0);
  // The old PIN must fail as well; otherwise a change that never reached the token could go
  // unnoticed.
  EXPECT_NE(ToolLogin(vytest::kUserPin), 0);
}

TEST_F(P11Token, CancelledForcedChangeStillLogsIn) {
  flags_(CKF_USER_PIN_TO_BE_CHANGED, 0);
  TCP11Token token;
  // No new PIN is queued, so makePin cancels. open still succeeds with the old PIN, although the
  // change was asked for once.
  EXPECT_EQ(token.open(vytest::kUserPin, SlotOf(vytest::kForwardKind)), 0u);
  EXPECT_EQ(g_dialogs.madeNew, 1);
  char pin[kP11PinBufferSize] = {};
  EXPECT_EQ(token.changePinIfNeed(pin, true), 0xC0800024u);  // forced and cancelled
}

// A failed change shows its reason and asks again.
TEST_F(P11Token, FailedForcedChangeAsksAgain) {
  flags_(CKF_USER_PIN_TO_BE_CHANGED, 0);
  // Only one C_SetPIN call is made to fail. The first new PIN "x" meets the injected error and its
  // message, and the second goes through to the token.
  inject_("C_SetPIN", CKR_PIN_LEN_RANGE, 1);
  g_dialogs.newPins = {"x", "second-pin-33"};
  TCP11Token token;
  EXPECT_EQ(token.open(vytest::kUserPin, SlotOf(vytest::kForwardKind)), 0u);
  EXPECT_EQ(g_dialogs.madeNew, 2);
  ASSERT_EQ(g_dialogs.messages.size(), 1u);
  EXPECT_EQ(g_dialogs.messages[0], "Смена PIN-кода носителя:'Недопустимая длина PIN-кода'!");
  token.close();
  EXPECT_EQ(ToolLogin("second-pin-33"), 0);
}

TEST_F(P11Token, LongPinSurvivesAReopen) {
  // 64 characters test that the PIN is not cut short on its way through the change, the kept copy
  // and the later login.
  const std::string longPin(64, 'P');
  TCP11Token token;
  ASSERT_EQ(token.open(vytest::kUserPin, SlotOf(vytest::kSoftHsmKind)), 0u);
  EXPECT_EQ(token.changePin("", longPin.c_str()), 0u);  // the kept PIN is the old one
  EXPECT_EQ(ToolLogin(longPin), 0);
  token.closeSession();
  ASSERT_FALSE(token.isOpened());
  token.setRV(0xC0800019u);  // a code left by an earlier lookup fails nothing
  {
    // The guard can reopen the session only with the PIN the token kept after changePin, so the
    // old one or a shortened one would fail here. needsLogin(false) then shows that the new
    // session is logged in.
    TCP11ReopenToken guard(&token, nullptr);
    EXPECT_TRUE(guard.ok());
    EXPECT_TRUE(token.isOpened());
    EXPECT_FALSE(token.needsLogin(false));
  }
  EXPECT_TRUE(token.isOpened());
  token.close();
  EXPECT_FALSE(token.isOpened());
}

std::vector<std::pair<uint32_t, std::string>> g_logged;
int collectLog(uint32_t code, const char* text) {
  g_logged.emplace_back(code, text);
  return 0;
}

// An HSM that dropped the connection is connected again before the session is reopened.
TEST_F(P11Token, ReopenReconnectsALostHsm) {
  auto inject = ForwardEntry<Inject>(VY_P11_FORWARD_HSM, "fwd_inject");
  auto calls = ForwardEntry<int (*)()>(VY_P11_FORWARD_HSM, "fwd_connect_calls");
  ASSERT_TRUE(inject && calls);
  TCP11Token token;
  ASSERT_EQ(token.open(vytest::kUserPin, SlotOf(vytest::kHsmKind)), 0u);
  token.closeSession();
  // The calls are counted from here, since opening the token may already have made some. Exactly
  // one more is expected after the repair.
  const int before = calls();
  // The single failing connection check makes the guard connect again; CA_Connect itself is left
  // to succeed.
  inject("CA_CheckConnect", CKR_NETWORK_ERROR, 1);
  g_logged.clear();
  // The log function belongs to the process, so the previous one is put back before the checks. A
  // failed ASSERT then cannot leave the collector installed.
  TVY_HLogOutFunc previous = csSetVY_HLogOutFunc(collectLog);
  {
    TCP11ReopenToken guard(&token, nullptr);
    EXPECT_TRUE(guard.ok());
  }
  csSetVY_HLogOutFunc(previous);
  EXPECT_EQ(calls(), before + 1);
  EXPECT_TRUE(token.isOpened());
  ASSERT_FALSE(g_logged.empty());
  EXPECT_EQ(g_logged.back().first, 1u);
  EXPECT_EQ(g_logged.back().second,
            std::string("Соединение с HSM-модулем '") + vytest::kHsmUri + "' восстановлено успешно");
  // A connection that cannot be made again fails the guard and closes the token.
  token.closeSession();
  inject("CA_CheckConnect", CKR_NETWORK_ERROR, 1);
  // Now both the check and the new connection fail, once each, so the guard has no way to reach
  // the HSM.
  inject("CA_Connect", CKR_NETWORK_ERROR, 1);
  {
    TCP11ReopenToken guard(&token, nullptr);
    EXPECT_FALSE(guard.ok());
    EXPECT_EQ(token.lastResult(), 0xC0C84502u);
  }
  EXPECT_FALSE(token.isOpened());
}

TEST_F(P11Token, ReopenWithoutAPinFails) {
  TCP11Token token;
  // The session is opened without a login, so there is no PIN to keep and the guard has nothing to
  // log in with. The 0x101 expected below is CKR_USER_NOT_LOGGED_IN.
  ASSERT_EQ(token.startSession(SlotOf(vytest::kSoftHsmKind), false), 0u);
  token.closeSession();
  {
    TCP11ReopenToken guard(&token, nullptr);
    EXPECT_FALSE(guard.ok());
  }
  EXPECT_EQ(token.lastResult(), 0x101u);
  EXPECT_NE(std::string(token.lastError().c_str()).find("token::reopen"), std::string::npos);
}

TEST_F(P11Token, TokenInformationAndRandomProbe) {
  TCP11Token token;
  ASSERT_EQ(token.open(vytest::kUserPin, SlotOf(vytest::kSoftHsmKind)), 0u);
  TCP11TokenInfo& info = token.tokenInfo();
  ASSERT_FALSE(info.empty());
  TCString upperSerial(serial_.c_str());
  upperSerial.upper();
  // serial() returns upper-case text padded to the field's full width, so the expected value is
  // raised to upper case and only its own length is compared.
  EXPECT_STREQ(std::string(info.serial().c_str()).substr(0, serial_.size()).c_str(), upperSerial.c_str());
  EXPECT_EQ(info.label().length(), 32);
  EXPECT_EQ(std::string(info.label().c_str()).rfind("vy-token-", 0), 0u);
  EXPECT_TRUE(info.tokenInitialized());
  EXPECT_FALSE(info.protAuthPath());
  EXPECT_EQ(std::string(info.pinInfo().c_str()).rfind("Required PIN size: 4 - ", 0), 0u);
  EXPECT_EQ(token.getRandom(), static_cast<CK_RV>(CKR_OK));
  EXPECT_NE(std::string(token.driverInfo(token).c_str()).find("SoftHSM"), std::string::npos);
}

TEST_F(P11Token, LockInMultiThreadMode) {
  TCP11Token token;
  EXPECT_TRUE(token.lock());  // no lock without multi-thread mode
  EXPECT_EQ(token.busy(), nullptr);
  token.ebableMTMode(true);
  ASSERT_NE(token.busy(), nullptr);
  EXPECT_TRUE(token.lock());
  token.unlock();
  {
    // The releaser gets the lock object only if lock() succeeded and null otherwise, so it is
    // never handed a lock that was not taken.
    TCMReleaser releaser(token.lock() ? token.busy() : nullptr);
  }
  EXPECT_TRUE(token.busy()->capture(0));
  token.busy()->release();
  token.ebableMTMode(false);
  // Switching the mode off takes the lock object away again, so a pointer from busy() must not be
  // kept across the switch.
  EXPECT_EQ(token.busy(), nullptr);
}

// No callback and no Qt application: a PIN request answers false at once.
TEST(P11PassRequests, HeadlessCallersWithoutCallbacksGetNoPin) {
  registerPCBK(nullptr, nullptr, nullptr, nullptr);
  char buffer[kP11PinBufferSize] = "unchanged";
  EXPECT_FALSE(getPassSDKDlg(buffer, sizeof buffer, nullptr));
  EXPECT_FALSE(makePassSDKDlg(buffer, sizeof buffer, nullptr));
  // askPassSDK tells "nobody could ask" apart from a cancelled prompt, which the two calls above
  // cannot do with a bool. The buffer must stay as it was in all three.
  EXPECT_EQ(askPassSDK(buffer, sizeof buffer, nullptr), TVyXPassAnswer::kNoPrompt);
  EXPECT_STREQ(buffer, "unchanged");
}

TEST(P11TokenInfo, TextFieldsAreBlankPadded) {
  CK_TOKEN_INFO raw{};
  // PKCS#11 text fields have a fixed width and no terminator, so the bytes are copied without one.
  // The zeros left behind come out as blanks: 32 - 3 = 29 for the label and 16 - 4 = 12 for the
  // serial, which is also raised to upper case.
  memcpy(raw.label, "abc", 3);
  memcpy(raw.serialNumber, "ab12", 4);
  raw.flags = CKF_TOKEN_INITIALIZED | CKF_PROTECTED_AUTHENTICATION_PATH;
  const TCP11TokenInfo info(&raw);
  EXPECT_STREQ(info.label().c_str(), ("abc" + std::string(29, ' ')).c_str());
  EXPECT_STREQ(info.serial().c_str(), ("AB12" + std::string(12, ' ')).c_str());
  EXPECT_TRUE(info.protAuthPath());
  EXPECT_TRUE(info.checkFlag(CKF_TOKEN_INITIALIZED));
  EXPECT_FALSE(info.checkFlag(CKF_RNG));
  // A default-built object counts as empty, while one filled from a raw structure does not, even
  // when most of its fields are zero.
  EXPECT_TRUE(TCP11TokenInfo().empty());
  EXPECT_FALSE(info.empty());
}

}  // namespace
