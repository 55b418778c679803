// The field of a curve's order n, shared by the parameter objects of the
// same table curve in the process: a Barrett field costs a long division
// for its constant, and signers and verifiers are often made for one
// operation each. Each table record has one slot, taken by the first order
// made with it; any other order (explicit parameters naming the record as a
// candidate) gets a field of its own, so the slots stay as many as the
// records. The fields are only read after they are made.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/rings/fp_field.h"

namespace cryptolib::curve_params_detail {

// The field of n, shared where entry (a table record, or null) already
// holds one of the same n; null when it cannot be made.
template <int N, class Entry>
std::shared_ptr<TFpField<N, TBarrettReducer<N, TBigNum<N>>>> OrderFieldOf(const TBigNum<N>& n, const Entry* entry) {
  using Field = TFpField<N, TBarrettReducer<N, TBigNum<N>>>;
  auto make = [&n]() -> std::shared_ptr<Field> {
    auto* field = new Field(n);
    if (field == nullptr) return nullptr;
    return std::shared_ptr<Field>(field);
  };
  if (entry == nullptr) return make();
  static std::mutex lock;
  static std::map<const Entry*, std::shared_ptr<Field>> shared;
  const std::lock_guard<std::mutex> hold(lock);
  std::shared_ptr<Field>& slot = shared[entry];
  if (slot == nullptr) slot = make();
  if (slot != nullptr && std::memcmp(slot->GetModulus()->w, n.w, sizeof(uint32_t) * TBigNum<N>::kWords) == 0)
    return slot;
  return make();
}

}  // namespace cryptolib::curve_params_detail
