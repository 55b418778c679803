// The field of a curve's order n, shared by the parameter objects of the
// same table curve in the process: a Barrett field costs a long division
// for its constant, and signers and verifiers are often made for one
// operation each. Only the table record's own order is shared (one slot per
// record, so the slots stay as many as the records); any other order, as
// explicit parameters naming the record as a candidate may carry, gets a
// field of its own. The fields are only read after they are made.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/ecparams/curve_domain.h"
#include "cryptolib/rings/fp_field.h"

namespace cryptolib::curve_params_detail {

template <int N>
using TOrderField = TFpField<N, TBarrettReducer<N, TBigNum<N>>>;

// The field of d's order, shared when entry (a table record, or null) is
// the record of that order; null when it cannot be made.
template <int N, class E, class Entry>
std::shared_ptr<TOrderField<N>> OrderFieldOf(const TCurveDomain<N, E>& d, const Entry* entry) {
  using Field = TOrderField<N>;
  const TBigNum<N>& n = d.n;
  TCurveDomain<N, E> standard;
  const bool tableOrder =
      entry != nullptr && LoadEntry(*entry, standard) && std::memcmp(standard.n.w, n.w, sizeof n.w) == 0;
  if (!tableOrder) return std::shared_ptr<Field>(new Field(n));
  static std::mutex lock;
  static std::map<const Entry*, std::shared_ptr<Field>> shared;
  const std::lock_guard<std::mutex> hold(lock);
  std::shared_ptr<Field>& slot = shared[entry];
  if (slot == nullptr) {
    std::shared_ptr<Field> made(new Field(n));
    if (!made->IsUsable()) return made;
    slot = std::move(made);
  }
  return slot;
}

}  // namespace cryptolib::curve_params_detail
