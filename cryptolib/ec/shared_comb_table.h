// The fixed-base comb tables that groups of the same curve share: one table
// per curve record and comb shape in the process, made by the first group
// that asks and never freed, so that parameter objects made on every call
// neither copy nor recompute it. A record is a static curve-table entry;
// its address is the key.
//
// A group takes its table when it first reads it (TLazyCombTable): the named
// curves that multiply their generator by code of their own never read it,
// and every process that makes their parameters would otherwise load a
// table of 1,020 points it does not use.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "cryptolib/ec/fixed_base_comb.h"

namespace cryptolib::comb {

template <class A>
using TCombTable = std::array<A, kEntries>;

// The table of record for combs of `columns` columns: made by make() under a
// lock the first time, the same table ever after.
template <class A, int columns, class Make>
std::shared_ptr<const TCombTable<A>> SharedCombTable(const void* record, Make&& make) {
  static std::mutex lock;
  static std::map<const void*, std::shared_ptr<const TCombTable<A>>> tables;
  const std::lock_guard<std::mutex> guard(lock);
  std::shared_ptr<const TCombTable<A>>& table = tables[record];
  if (table == nullptr) table = make();
  return table;
}

// A group's table, made by make() at the first Get() and the same ever
// after; any number of threads may call Get() at once.
template <class A>
class TLazyCombTable {
 public:
  template <class Make>
  const TCombTable<A>& Get(Make&& make) const {
    std::call_once(once_, [&] { table_ = make(); });
    return *table_;
  }

 private:
  mutable std::once_flag once_;
  mutable std::shared_ptr<const TCombTable<A>> table_;
};

}  // namespace cryptolib::comb
