// DSTU 4145 domain parameters taken from their ASN.1 form, for display and checks.
#pragma once

#include <cstdint>

#include "core/keys/dstu_asn1.h"
#include "core/records/base_key.h"
#include "core/records/sblock.h"

class TCDSTUDomainPars {
 public:
  TCDSTUDomainPars() { clear(); }

  // The S-block is kept.
  void clear();
  bool isLittleEndian() const;
  // Field elements of little-endian keys are stored byte-reversed here, so
  // that b and the base point always read most significant byte first.
  int fromDSTU_KEYS(const DSTU_AlgorithmParameters* params, int keyNid);

  int keyNid = 0;
  int curveNid = 0;
  TCSBlock sblock;
  TCSBaseKey b;
  TCSBaseKey n;
  TCSBaseKey basePoint;
  uint16_t m = 0;
  // Exponents of the field polynomial in ascending order (a trinomial uses e1 only).
  uint16_t e1 = 0, e2 = 0, e3 = 0;
  uint16_t a = 0;
};
