// A copy of a token's CK_TOKEN_INFO with text accessors for its fixed-width,
// blank-padded fields.
#pragma once

#include "p11/cryptoki/p11_defs.h"
#include "rtl/TCString.h"

class TCP11TokenInfo {
 public:
  TCP11TokenInfo();
  explicit TCP11TokenInfo(const CK_TOKEN_INFO* info);
  TCP11TokenInfo(const TCP11TokenInfo& other);
  TCP11TokenInfo& operator=(const TCP11TokenInfo& other);

  // Copies the record; zero bytes of the four text fields become blanks.
  void set(const CK_TOKEN_INFO* info);
  // True while never filled (the first bytes of the four text fields are zero).
  bool empty() const;
  bool checkFlag(CK_FLAGS mask) const { return (info_.flags & mask) != 0; }
  // The whole fixed-width fields, trailing blanks kept.
  TCString label() const;
  TCString manufacturerID() const;
  TCString model() const;
  // The serial upper-cased.
  TCString serial() const;
  bool protAuthPath() const { return checkFlag(CKF_PROTECTED_AUTHENTICATION_PATH); }
  bool tokenInitialized() const { return checkFlag(CKF_TOKEN_INITIALIZED); }
  // "Required PIN size: %d - %d".
  TCString pinInfo() const;
  // The raw record that Cryptoki calls fill directly.
  CK_TOKEN_INFO* tokenInfo() { return &info_; }
  const CK_TOKEN_INFO* tokenInfo() const { return &info_; }

 private:
  CK_TOKEN_INFO info_{};
};
