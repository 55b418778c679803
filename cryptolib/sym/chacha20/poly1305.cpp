/*
 * Computes a Poly1305 tag, splitting each run of whole blocks between vector steps and one-block
 * steps. SetKey comes first, then ProcessBlocks and Final for each message. The hash so far sits
 * in acc_, or in lanes_ while lanesPending_ is set, so FoldLanes must run before acc_.h is read or
 * extended.
 */
#include "cryptolib/sym/chacha20/poly1305.h"

#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

CPoly1305::~CPoly1305() {
  SecureWipe(&acc_, sizeof acc_);
  SecureWipe(s_, sizeof s_);
  SecureWipe(&powers_, sizeof powers_);
  SecureWipe(&powers44_, sizeof powers44_);
  SecureWipe(&lanes_, sizeof lanes_);
}

void CPoly1305::MakePowers() {
  if (ifma_)
    Poly1305IfmaPowers(acc_, powers44_);
  else if (wide_)
    Poly1305Avx2Powers(acc_, powers_);
  else
    Poly1305Avx2LastPowers(acc_, powers_);
  powersMade_ = true;
}

void CPoly1305::FoldLanes() {
  if (!lanesPending_) return;
  Poly1305Avx2Fold(acc_, lanes_, powers_);
  lanesPending_ = false;
}

int32_t CPoly1305::SetKey(const uint8_t* key, uint32_t bits) {
  if (bits != 256) return kBadMacKeyLength;
  acc_.Start(key);
  powersMade_ = lanesPending_ = false;
  std::memcpy(s_, key + 16, 16);
  return kOk;
}

void CPoly1305::UseVector(bool on, bool wide, bool ifma) {
  // Must precede the flag changes: the wide paths go on from acc_ and would miss blocks still held
  // in lanes_.
  FoldLanes();
  vector_ = on && Poly1305Avx2InUse();
  wide_ = vector_ && wide && Poly1305Avx512InUse();
  ifma_ = wide_ && ifma && Poly1305IfmaInUse();
  // Each path reads its own table or rows, so powers made for another path cannot serve.
  powersMade_ = false;
}

void CPoly1305::Init() {
  WipeCache();
  acc_.h0 = acc_.h1 = acc_.h2 = 0;
  lanesPending_ = false;
}

void CPoly1305::ProcessBlocks(const uint8_t* data, uint32_t count) {
  if (vector_ && (lanesPending_ || count >= 16)) {
    if (!powersMade_) MakePowers();
    uint32_t done;
    if (ifma_) {
      done = Poly1305IfmaBlocks(acc_, powers44_, data, count);
    } else if (wide_) {
      done = Poly1305Avx512Blocks(acc_, powers_, data, count);
    } else {
      done = Poly1305Avx2Steps(lanes_, lanesPending_, acc_, powers_, data, count);
      lanesPending_ = lanesPending_ || done > 0;
    }
    data += 16 * done;
    count -= done;
  }
  // Returning before the fold keeps the lanes open for the next call. With 18 blocks and none
  // pending, AVX2 takes 16, then the lanes fold and two blocks go singly.
  if (count == 0) return;
  FoldLanes();
  // The accumulator in registers for the whole run (a copy whose address is
  // never taken, which the data cannot alias), stored once.
  Poly1305Accumulator acc = acc_;
  for (uint32_t i = 0; i < count; ++i) acc.Absorb(data + 16 * i, 1);
  acc_.h0 = acc.h0;
  acc_.h1 = acc.h1;
  acc_.h2 = acc.h2;
}

void CPoly1305::Final(uint8_t tag[16]) {
  FoldLanes();
  if (fill_ > 0) {
    uint8_t last[16] = {};
    std::memcpy(last, cache_, fill_);
    last[fill_] = 0x01;
    // Top is 0 because the 01 byte already marks the end: with fill_ 3 it adds 2^24 instead of
    // 2^128.
    acc_.Absorb(last, 0);
    SecureWipe(last, sizeof last);
  }
  acc_.Finish(s_, tag);
  acc_.h0 = acc_.h1 = acc_.h2 = 0;
  WipeCache();
}

}  // namespace cryptolib
