/*
 * Runs one Cryptoki session on one slot, with login, PIN changes, reconnection and an optional
 * lock around it. open() goes through startSession and login, which ends in changePinIfNeed;
 * close() logs out before it ends the session. The PIN of the last login or change stays in
 * keptPin_, so that reopen() can log in again without asking the user once the session is gone.
 * lastResult_ carries the outcome of the latest call, sometimes as a raw Cryptoki value and
 * sometimes as a mapped code. TCP11ReopenToken brackets an operation with reopen() and, where its
 * rule says so, close().
 */
#include "p11/token/p11_token.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstring>

#include "api/devices/password_dialogs.h"
#include "core/common/cfg_macros.h"
#include "p11/cryptoki/p11_error_report.h"
#include "p11/cryptoki/p11_lib.h"
#include "p11/cryptoki/p11_result_texts.h"
#include "p11/token/p11_token_registry.h"
#include "p11/token/p11_token_sessions.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

std::atomic<bool> g_closeAfterSign{false};
std::atomic<long> g_tokenLockWaitMs{kP11LockWaitMs};

// Media types whose tokens report "fewer than three attempts left" by CKF_USER_PIN_COUNT_LOW.
bool countsAttemptsLow(uint32_t mediaType) { return mediaType == 3 || mediaType == 10; }

CK_UTF8CHAR* utf8(const char* text) { return reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(text)); }

// A PIN buffer of one call, wiped when the call ends.
struct TPinBuffer {
  char text[kP11PinBufferSize] = {};
  // OPENSSL_cleanse is used because the compiler may drop a plain memset on an object whose life
  // is ending.
  ~TPinBuffer() { OPENSSL_cleanse(text, sizeof text); }
};

}  // namespace

bool setCloseAfterSignMode(bool on) {
  g_closeAfterSign = on;
  return on;
}

bool closeAfterSignMode() { return g_closeAfterSign; }

// Returns the previous wait, so a caller can put it back; the value holds for the locks of every
// token.
long setP11LockWait(long ms) { return g_tokenLockWaitMs.exchange(ms); }

TCP11Token::TCP11Token() : id_(p11RegisterToken(this)) {}

TCP11Token::~TCP11Token() {
  p11UnregisterToken(id_);
  if (session_ != 0 && isValid()) p11CloseSession(*this, session_);
  ebableMTMode(false);
}

uint32_t TCP11Token::startSession(const TCP11Slot* slot, bool readWrite) {
  closeSession();
  const TCP11Slot* target = slot != nullptr ? slot : this;
  if (!target->isValid()) {
    lastResult_ = static_cast<uint32_t>(CKR_SLOT_ID_INVALID);
    return p11rc::kSlotInvalid;
  }
  // PKCS#11 requires CKF_SERIAL_SESSION in every C_OpenSession call. The read-write flag is what
  // permits creating token objects and changing the PIN.
  const CK_FLAGS flags = readWrite ? (CKF_SERIAL_SESSION | CKF_RW_SESSION) : CKF_SERIAL_SESSION;
  pkcs11debug("C_OpenSession", "TCP11Token::startSession", target, -1);
  CK_SESSION_HANDLE session = 0;
  const CK_RV rv = p11OpenSession(*target, flags, session);
  lastResult_ = static_cast<uint32_t>(rv);
  pkcs11debug("C_OpenSession result", "TCP11Token::startSession", target, static_cast<long long>(session));
  if (rv != CKR_OK) return pkcs11Error("C_OpenSession", rv, const_cast<TCP11Slot*>(target), 0);
  session_ = session;
  // The slot is taken over only after the session has opened, so a failed attempt leaves the token
  // on its former slot.
  if (target != this) TCP11Slot::operator=(*target);
  return 0;
}

CK_RV TCP11Token::closeSession() {
  lastResult_ = 0;
  if (session_ != 0 && isValid()) {
    pkcs11debug("C_CloseSession", "TCP11Token::closeSession", this, static_cast<long long>(session_));
    const CK_RV rv = p11CloseSession(*this, session_);
    lastResult_ = static_cast<uint32_t>(rv);
    if (rv != CKR_OK) csOutDbgText(DBG_MASK_PKCS11, "C_CloseSession failed!");
    // Cleared even when the module reports a failure: the handle is not tried again, and reopen(),
    // which acts only when session_ is 0, can start afresh.
    session_ = 0;
  }
  return lastResult_;
}

uint32_t TCP11Token::open(const char* pin, const TCP11Slot* slot, bool readOnly) {
  const uint32_t rc = startSession(slot != nullptr ? slot : this, !readOnly);
  if (rc != 0) return rc;
  TPinBuffer buffer;
  // login() may overwrite its argument with a PIN the user retyped or changed, so it gets a
  // writable copy. The caller's text stays as it was; the current PIN is then in keptPin_.
  p11CopyField(buffer.text, sizeof buffer.text, pin);
  return login(buffer.text, false);
}

CK_RV TCP11Token::close() {
  // Must come first, as C_Logout needs the session handle. Its result is lost, because
  // closeSession() resets lastResult_ and supplies the return value.
  logout();
  return closeSession();
}

uint32_t TCP11Token::logout() {
  lastResult_ = 0;
  if (!isValid() || session_ == 0) return 0;
  pkcs11debug("C_Logout", "TCP11Token::logout", this, static_cast<long long>(session_));
  const CK_RV rv = API()->C_Logout(session_);
  lastResult_ = static_cast<uint32_t>(rv);
  // A session that was never logged in counts as logged out, so close() can be called after a
  // failed login.
  if (rv == CKR_OK || rv == CKR_USER_NOT_LOGGED_IN) return 0;
  return pkcs11Error("C_Logout", rv, this, 0);
}

bool TCP11Token::needsLogin(bool asSecurityOfficer) {
  lastResult_ = 0;
  if (!isValid()) return true;
  CK_SESSION_INFO info{};
  pkcs11debug("C_GetSessionInfo", "TCP11Token::needsLogin", this, static_cast<long long>(session_));
  const CK_RV rv = API()->C_GetSessionInfo(session_, &info);
  lastResult_ = static_cast<uint32_t>(rv);
  if (rv != CKR_OK) {
    pkcs11Error("C_GetSessionInfo", rv, this, session_);
    return true;
  }
  // PKCS#11 does not let the user and the security officer be logged in at once, so a login of the
  // other kind is ended here before true is returned. A state that cannot be read also gives true.
  switch (info.state) {
    case CKS_RO_USER_FUNCTIONS:
    case CKS_RW_USER_FUNCTIONS:
      if (!asSecurityOfficer) return false;
      logout();
      return true;
    case CKS_RW_SO_FUNCTIONS:
      if (asSecurityOfficer) return false;
      logout();
      return true;
    default:
      return true;
  }
}

// Repeats C_Login until it succeeds, fails for a reason other than the PIN, or the user gives up.
// A non-null pin must be a writable buffer of at least kP11PromptPinSize and kP11PinBufferSize
// bytes, since a retyped PIN and one replaced by changePinIfNeed are both copied back into it.
uint32_t TCP11Token::login(char* pin, bool asSecurityOfficer) {
  if (!isValid()) return p11rc::kSlotInvalid;
  const CK_USER_TYPE user = asSecurityOfficer ? CKU_SO : CKU_USER;
  bool firstAttempt = true;
  lastResult_ = 0;
  for (;;) {
    const char* text = pin != nullptr ? pin : "";
    pkcs11debug("C_Login", "TCP11Token::login", this, static_cast<long long>(session_));
    const CK_RV rv = API()->C_Login(session_, user, utf8(text), strlen(text));
    lastResult_ = static_cast<uint32_t>(rv);
    if (rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) {
      setLastPin(text, 0);
      return changePinIfNeed(pin, false);
    }
    // Only a wrong or invalid PIN is worth another prompt. With a null pin there is no buffer to
    // take a new entry, so the error is returned at once.
    if ((rv != CKR_PIN_INCORRECT && rv != CKR_PIN_INVALID) || pin == nullptr)
      return pkcs11Error("C_Login", rv, this, session_);
    const TCString message = getInvalidPinMessage(firstAttempt);
    if (!message.isEmpty()) rtlShowMessage(message.c_str(), 1, 0);
    TPinBuffer entered;
    // The token refused the PIN: that stays the answer unless the user enters
    // another one; a user who cancels the prompt has cancelled the login.
    const TVyXPassAnswer answer = askPassSDK(entered.text, kP11PromptPinSize, nullptr);
    if (answer == TVyXPassAnswer::kCancelled) return vyrc::kCancelled;
    if (answer == TVyXPassAnswer::kNoPrompt) return vyrc::kWrongPin;
    p11CopyField(pin, kP11PromptPinSize, entered.text);
  }
}

TCString TCP11Token::getInvalidPinMessage(bool& firstAttempt) {
  tokenInfo(*this, info_);
  const bool countLow = info_.checkFlag(CKF_USER_PIN_COUNT_LOW);
  const bool finalTry = info_.checkFlag(CKF_USER_PIN_FINAL_TRY);
  // The first refusal is silent unless the token warns about its attempts: the user just sees the
  // prompt again, and the message comes from the second refusal on.
  if (firstAttempt && !countLow && !finalTry) {
    firstAttempt = false;
    return {};
  }
  TCString text = vlmTranslateString("PIN-код введен неверно!");
  if (!countLow && !finalTry) return text;
  if (finalTry) {
    text += vlmTranslateString("\nВнимание!\n");
    text += vlmTranslateString("У Вас осталась последняя попытка для ввода корректного PIN-кода!");
  } else if (module() != nullptr && module()->getDescriptor() != nullptr && countsAttemptsLow(mediaType())) {
    text += vlmTranslateString("У Вас осталось < 3-х попыток для ввода корректного PIN-кода!");
  } else if (module() != nullptr && module()->isVelmarHSM()) {
    // The count of failed attempts is taken from bits 24 to 27 of the token flags: 0x03010000
    // gives 3 of the 7 allowed.
    text.cat_printf(vlmTranslateString("\nВыполнено %d некорректных попыток подключения к токену из 7 допустимых!"),
                    static_cast<int>((info_.tokenInfo()->flags >> 24) & 0xF));
  }
  return text;
}

uint32_t TCP11Token::changePinIfNeed(char* pin, bool force) {
  if (!force) {
    const uint32_t rc = tokenInfo(*this, info_);
    if (rc != 0 || !info_.checkFlag(CKF_USER_PIN_TO_BE_CHANGED)) return rc;
  }
  for (;;) {
    TPinBuffer newPin;
    // Declining a change the token asked for still lets the login succeed with 0; only a forced
    // change reports the cancellation.
    if (!makePassSDKDlg(newPin.text, kP11PinBufferSize, nullptr)) return force ? vyrc::kCancelled : 0;
    const uint32_t rc = changePin(pin, newPin.text);
    if (rc == 0) {
      if (pin != nullptr) p11CopyField(pin, kP11PinBufferSize, newPin.text);
      return rc;
    }
    TCString message;
    message.printf(vlmTranslateString("Смена PIN-кода носителя:'%s'!"), getP11ErrorText(rc));
    rtlShowMessage(message.c_str(), 1, 0);
  }
}

uint32_t TCP11Token::changePin(const char* oldPin, const char* newPin) {
  if (!isValid()) return p11rc::kNeedConnection;
  const TCSecret kept = keptPin_;
  // An empty old PIN stands for the kept one. The local copy must outlive C_SetPIN, because
  // oldText may point into it.
  const char* oldText = oldPin != nullptr && oldPin[0] != 0 ? oldPin : kept.c_str();
  const char* newText = newPin != nullptr ? newPin : "";
  pkcs11debug("C_SetPIN", "TCP11Token::changePin", this, static_cast<long long>(session_));
  const CK_RV rv = API()->C_SetPIN(session_, utf8(oldText), strlen(oldText), utf8(newText), strlen(newText));
  lastResult_ = static_cast<uint32_t>(rv);
  if (rv != CKR_OK) return pkcs11Error("C_SetPIN", rv, this, session_);
  // Without this, reopen() would log in with the replaced PIN.
  setLastPin(newText, 0);
  return 0;
}

uint32_t TCP11Token::setUserPin(const char* pin) {
  if (!isValid()) return p11rc::kSlotInvalid;
  const char* text = pin != nullptr ? pin : "";
  pkcs11debug("C_InitPIN", "TCP11Token::setUserPin", this, static_cast<long long>(session_));
  const CK_RV rv = API()->C_InitPIN(session_, utf8(text), strlen(text));
  lastResult_ = static_cast<uint32_t>(rv);
  return rv == CKR_OK ? 0 : pkcs11Error(" C_InitPIN", rv, this, session_);
}

uint32_t TCP11Token::initToken(const TCP11Slot* slot, const char* soPin, const char* label) {
  if (slot == nullptr) slot = this;
  // Works on a copy, so a failed initialization leaves this token's slot unchanged; the error text
  // is taken over in either case.
  TCP11Slot target(*slot);
  lastResult_ = target.initialize(soPin, label);
  if (lastResult_ == 0) TCP11Slot::operator=(target);
  if (!target.lastError().isEmpty()) lastError() = target.lastError();
  return lastResult_;
}

void TCP11Token::setLastPin(const char* pin, unsigned length) {
  if (pin == nullptr) {
    keptPin_.wipe();
    return;
  }
  size_t n = length != 0 ? length : strlen(pin);
  if (n > static_cast<size_t>(kP11MaxPinLength)) n = kP11MaxPinLength;
  keptPin_.assign(pin, n);
}

uint32_t TCP11Token::restoreConnection(const char* pin) {
  bool reconnected = false;
  TCP11Lib* lib = module();
  if (lib == nullptr) return lastResult_ = p11rc::kSlotInvalid;
  lastResult_ = lib->vyHSMCheckConnection();
  // Only a network error leads to a reconnect; another error is returned below without trying for
  // a session.
  if (lastResult_ == pkcs11MapError(CKR_NETWORK_ERROR)) {
    reconnected = true;
    csOutDbgText(DBG_MASK_PKCS11, "vyHSMConnect");
    lastResult_ = lib->vyHSMConnect();
  }
  if (vyIsError(lastResult_)) return lastResult_;
  const uint32_t rc = startSession(this, true);
  if (rc != 0) return rc;
  const char* text = pin != nullptr ? pin : "";
  pkcs11debug("C_Login", "TCP11Token::restoreConnection", this, static_cast<long long>(session_));
  // Calls C_Login directly instead of login(), so restoring makes a single attempt and shows no
  // PIN prompt or change dialog.
  const CK_RV rv = API()->C_Login(session_, CKU_USER, utf8(text), strlen(text));
  lastResult_ = static_cast<uint32_t>(rv);
  if (rv != CKR_OK && rv != CKR_USER_ALREADY_LOGGED_IN) return pkcs11Error("C_Login", rv, this, session_);
  if (reconnected)
    VY_HLogFmtText(1, "Соединение с HSM-модулем '%s' восстановлено успешно", getCFGMacroValue("HSM_URI").c_str());
  return 0;
}

// A new session may number the objects anew: the key's object is found again by its CKA_ID.
bool TCP11Token::reopen(TCP11PriveKey* key) {
  // False here means "nothing to reopen", not a failure: lastResult_ is left alone, and
  // TCP11ReopenToken relies on that to tell the two apart.
  if (session_ != 0) return false;
  if (keptPin_.empty()) {
    lastResult_ = static_cast<uint32_t>(CKR_USER_NOT_LOGGED_IN);
    pkcs11Error("token::reopen", CKR_USER_NOT_LOGGED_IN, this, 0);
    return false;
  }
  const TCSecret pin = keptPin_;
  const uint32_t rc = restoreConnection(pin.c_str());
  if (rc == 0) {
    if (key != nullptr) restoreKeyHandle(key);
    lastResult_ = 0;
    return true;
  }
  close();
  // Put back because close() has overwritten lastResult_, where TCP11ReopenToken looks for the
  // error.
  lastResult_ = rc;
  return false;
}

uint32_t TCP11Token::tokenInfo(const TCP11Slot& slot, TCP11TokenInfo& info) {
  if (!slot.isValid()) return p11rc::kSlotInvalid;
  pkcs11debug("C_GetTokenInfo", "TCP11Token::tokenInfo", &slot, static_cast<long long>(session_));
  const CK_RV rv = slot.API()->C_GetTokenInfo(slot.slotId(), info.tokenInfo());
  lastResult_ = static_cast<uint32_t>(rv);
  return rv == CKR_OK ? 0 : pkcs11Error("C_GetTokenInfo", rv, this, 0);
}

TCP11TokenInfo& TCP11Token::tokenInfo() {
  // Filled once and then reused, so the flags can be out of date until a login or another explicit
  // read refreshes info_.
  if (info_.empty()) tokenInfo(*this, info_);
  return info_;
}

TCString TCP11Token::driverInfo(const TCP11Slot& slot) const {
  return slot.module() != nullptr ? slot.module()->driverInfo() : TCString();
}

CK_RV TCP11Token::getRandom() {
  if (!isValid()) return CKR_SLOT_ID_INVALID;
  CK_BYTE scratch[64];
  pkcs11debug("C_GenerateRandom", "TCP11Token::getRandom", this, static_cast<long long>(session_));
  const CK_RV rv = API()->C_GenerateRandom(session_, scratch, sizeof scratch);
  // The bytes are wiped and not handed out: the caller learns only whether the session could serve
  // the request.
  OPENSSL_cleanse(scratch, sizeof scratch);
  lastResult_ = static_cast<uint32_t>(rv);
  return rv;
}

void TCP11Token::ebableMTMode(bool on) {
  if (on) {
    if (!busy_) busy_ = std::make_unique<TCAMutex>(false);
  } else {
    // Destroys the mutex, so the mode must not be switched off while a thread holds it or waits
    // for it.
    busy_.reset();
  }
}

bool TCP11Token::lock() {
  // Without multi-thread mode there is no mutex, and true is returned with nothing locked.
  if (!busy_) return true;
  csOutDbgText(DBG_MASK_PKCS11, "Lock token, id: %X", static_cast<unsigned>(slotId()));
  if (busy_->capture(g_tokenLockWaitMs)) return true;
  VY_HLogFmtText(vyrc::kDeviceLockFailed, vlmTranslateString("Ошибка блокирования доступа к HSM-токену '%s', id:%d"),
                 caption(), static_cast<int>(slotId()));
  return false;
}

void TCP11Token::unlock() {
  if (!busy_) return;
  csOutDbgText(DBG_MASK_PKCS11, "Unlock token, id: %d", static_cast<int>(slotId()));
  busy_->release();
}

TCP11ReopenToken::TCP11ReopenToken(TCP11Token* token, TCP11PriveKey* key) : token_(token) {
  if (token_ == nullptr) return;
  token_->setRV(0);
  const bool reopened = token_->reopen(key);
  // In close-after-sign mode only the bracket that reopened the session closes it: a nested one
  // finds session_ set, gets false and leaves the token open for the outer one. In the other mode
  // a reopened session stays open for later use, and the token is closed at the end only if
  // reopening left an error.
  closeAtEnd_ = closeAfterSignMode() ? reopened : vyIsError(token_->lastResult());
}

TCP11ReopenToken::~TCP11ReopenToken() {
  if (token_ != nullptr && closeAtEnd_) token_->close();
}

// A session is required too: a failed reopen may leave a raw (non-error) Cryptoki value behind.
bool TCP11ReopenToken::ok() const {
  return token_ != nullptr && !vyIsError(token_->lastResult()) && token_->isOpened();
}
