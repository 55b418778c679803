// The checked entry of every container (context) function of the flat C
// interface: the handle names a live CSP, and nothing thrown inside leaves
// the library (0xC0800026).
#pragma once

#include <cstdint>

#include "api/csp/x509_csp.h"
#include "core/common/result_codes.h"

// The CSP a container handle names; null for a zero, stale or foreign handle.
TVyX509Csp* vyxCspOf(HVyXCnt handle);

template <class F>
uint32_t vyxGuard(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return vyrc::kOperationFailed;
  }
}

// body(csp) for a live CSP handle, else 0xC080001D.
template <class F>
uint32_t vyxWithCsp(HVyXCnt handle, F&& body) noexcept {
  return vyxGuard([&]() -> uint32_t {
    TVyX509Csp* csp = vyxCspOf(handle);
    return csp == nullptr ? vyrc::kInvalidHandle : body(*csp);
  });
}

// Records that callers pass in carry their size first.
inline bool vyxRecordTooSmall(const TVyXObjectRec* rec) {
  return rec == nullptr || rec->RecordSize < VYX_OBJECT_REC_SIZE;
}

// A handle as the traces print it (as a pointer).
inline void* vyxTraced(HVyXCnt handle) { return reinterpret_cast<void*>(static_cast<uintptr_t>(handle)); }
