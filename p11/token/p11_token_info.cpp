/*
 * Keeps a copy of a token's information record and turns its fixed-width fields into strings.
 * Copying and assignment go through set, which replaces zero bytes so that the accessors can use
 * the full field width.
 */
#include "p11/token/p11_token_info.h"

#include <cstring>

namespace {

void blankZeros(CK_UTF8CHAR* field, size_t size) {
  // A 32-byte label holding "AB" and 30 zero bytes becomes "AB" and 30 blanks, so no zero byte
  // ends up inside the text.
  for (size_t i = 0; i < size; ++i)
    if (field[i] == 0) field[i] = ' ';
}

TCString fieldText(const CK_UTF8CHAR* field, size_t size) {
  return TCString(reinterpret_cast<const char*>(field), static_cast<int>(size));
}

}  // namespace

TCP11TokenInfo::TCP11TokenInfo() = default;

TCP11TokenInfo::TCP11TokenInfo(const CK_TOKEN_INFO* info) { set(info); }

TCP11TokenInfo::TCP11TokenInfo(const TCP11TokenInfo& other) { set(&other.info_); }

TCP11TokenInfo& TCP11TokenInfo::operator=(const TCP11TokenInfo& other) {
  if (this != &other) set(&other.info_);
  return *this;
}

void TCP11TokenInfo::set(const CK_TOKEN_INFO* info) {
  // A null record clears the copy, after which empty() is true again.
  if (info == nullptr) {
    memset(&info_, 0, sizeof info_);
    return;
  }
  info_ = *info;
  blankZeros(info_.label, sizeof info_.label);
  blankZeros(info_.manufacturerID, sizeof info_.manufacturerID);
  blankZeros(info_.model, sizeof info_.model);
  blankZeros(info_.serialNumber, sizeof info_.serialNumber);
}

bool TCP11TokenInfo::empty() const {
  return info_.label[0] == 0 && info_.manufacturerID[0] == 0 && info_.model[0] == 0 && info_.serialNumber[0] == 0;
}

TCString TCP11TokenInfo::label() const { return fieldText(info_.label, sizeof info_.label); }
TCString TCP11TokenInfo::manufacturerID() const {
  return fieldText(info_.manufacturerID, sizeof info_.manufacturerID);
}
TCString TCP11TokenInfo::model() const { return fieldText(info_.model, sizeof info_.model); }

TCString TCP11TokenInfo::serial() const {
  TCString s(reinterpret_cast<const char*>(info_.serialNumber), static_cast<int>(sizeof info_.serialNumber));
  // The record itself keeps its case; only the returned text changes, so "0a1f" and "0A1F" give
  // the same serial.
  s.upper();
  return s;
}

TCString TCP11TokenInfo::pinInfo() const {
  TCString s;
  s.printf("Required PIN size: %d - %d", static_cast<int>(info_.ulMinPinLen), static_cast<int>(info_.ulMaxPinLen));
  return s;
}
