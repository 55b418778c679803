// A token: a slot binding plus one PKCS#11 session, the PIN that last opened
// it (kept, wiped with the token, to reopen a dropped session), an optional
// lock for callers on several threads, the last PKCS#11 result and a cached
// copy of the token information. Login repeats the PIN request through the
// password dialogs on a wrong PIN and runs the PIN change a token demands.
#pragma once

#include <memory>

#include "p11/cryptoki/p11_slot.h"
#include "p11/token/p11_token_info.h"
#include "rtl/locks.h"
#include "rtl/secret.h"

// Room for a PIN that a forced change may set: 64 characters and the terminator.
inline constexpr int kP11PinBufferSize = 65;
inline constexpr int kP11MaxPinLength = kP11PinBufferSize - 1;
// A repeated PIN prompt writes at most this many bytes (31 characters and the terminator).
inline constexpr int kP11PromptPinSize = 32;
// How long a token in multi-thread mode waits for its lock.
inline constexpr long kP11LockWaitMs = 15150;

struct TCP11PriveKey;

class TCP11Token : public TCP11Slot {
 public:
  TCP11Token();
  TCP11Token(const TCP11Token&) = delete;
  TCP11Token& operator=(const TCP11Token&) = delete;
  ~TCP11Token();

  uint32_t startSession(const TCP11Slot* slot, bool readWrite);
  CK_RV closeSession();
  // Session on the slot (this token when null), then login as user.
  uint32_t open(const char* pin, const TCP11Slot* slot, bool readOnly = false);
  CK_RV close();
  bool isOpened() const { return session_ != 0; }
  uint32_t logout();
  bool needsLogin(bool asSecurityOfficer);
  // pin: a buffer of at least kP11PinBufferSize bytes; a repeated prompt or a
  // forced change writes the PIN entered into it.
  uint32_t login(char* pin, bool asSecurityOfficer = false);
  TCString getInvalidPinMessage(bool& firstAttempt);
  uint32_t changePinIfNeed(char* pin, bool force);
  // An empty old PIN means the kept one.
  uint32_t changePin(const char* oldPin, const char* newPin);
  uint32_t setUserPin(const char* pin);
  uint32_t initToken(const TCP11Slot* slot, const char* soPin, const char* label);
  // Keeps the PIN (length 0: the text length), at most kP11MaxPinLength characters.
  void setLastPin(const char* pin, unsigned length);
  bool hasLastPin() const { return !keptPin_.empty(); }
  uint32_t restoreConnection(const char* pin);
  bool reopen(TCP11PriveKey* key);

  uint32_t tokenInfo(const TCP11Slot& slot, TCP11TokenInfo& info);
  TCP11TokenInfo& tokenInfo();
  TCString driverInfo(const TCP11Slot& slot) const;
  CK_RV getRandom();

  void ebableMTMode(bool on);
  bool lock();
  void unlock();
  TCMutex* busy() const { return busy_.get(); }

  TCP11Slot* getSlot() { return this; }
  CK_SESSION_HANDLE getSession() const { return session_; }
  const char* caption() { return getTokenName(); }
  uint32_t lastResult() const { return lastResult_; }
  uint32_t setRV(uint32_t rv) { return lastResult_ = rv; }

 private:
  CK_SESSION_HANDLE session_ = 0;
  TCSecret keptPin_;
  std::unique_ptr<TCAMutex> busy_;
  uint32_t lastResult_ = 0;
  TCP11TokenInfo info_;
};

// The process-wide close-after-sign flag (false at start); returns the value set.
bool setCloseAfterSignMode(bool on);
bool closeAfterSignMode();

// Reopens a token's session for one operation. The token's last result is
// cleared first, so a code left by an earlier call fails nothing.
class TCP11ReopenToken {
 public:
  TCP11ReopenToken(TCP11Token* token, TCP11PriveKey* key);
  ~TCP11ReopenToken();
  TCP11ReopenToken(const TCP11ReopenToken&) = delete;
  TCP11ReopenToken& operator=(const TCP11ReopenToken&) = delete;
  // True when the token may be used (its last result is not an error).
  bool ok() const;

 private:
  TCP11Token* token_;
  bool closeAtEnd_ = false;
};

// Closes the token's session when it goes out of scope.
class TCLoseTokenSession {
 public:
  explicit TCLoseTokenSession(TCP11Token* token) : token_(token) {}
  ~TCLoseTokenSession() {
    if (token_ != nullptr) token_->closeSession();
  }
  TCLoseTokenSession(const TCLoseTokenSession&) = delete;
  TCLoseTokenSession& operator=(const TCLoseTokenSession&) = delete;

 private:
  TCP11Token* token_;
};

// Releases the token lock (may be null) when it goes out of scope.
class TCMReleaser {
 public:
  explicit TCMReleaser(TCMutex* mutex) : mutex_(mutex) {}
  ~TCMReleaser() {
    if (mutex_ != nullptr) mutex_->release();
  }
  TCMReleaser(const TCMReleaser&) = delete;
  TCMReleaser& operator=(const TCMReleaser&) = delete;

 private:
  TCMutex* mutex_;
};
