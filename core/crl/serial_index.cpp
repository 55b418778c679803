/*
 * Keeps serial keys paired with list positions in a sorted vector. sync must run before
 * positionsOf whenever the CRL may have grown, since the lookup sees only what was indexed. Stored
 * positions hold as long as the list is not reordered.
 */
#include "core/crl/serial_index.h"

#include <algorithm>

#include "core/crl/crl_map.h"

void TVyXSerialIndex::sync(const X509_CRL* crl) {
  STACK_OF(X509_REVOKED)* list = crl == nullptr ? nullptr : X509_CRL_get_REVOKED(const_cast<X509_CRL*>(crl));
  const int count = list == nullptr ? 0 : sk_X509_REVOKED_num(list);
  if (crl != crl_ || count < indexed_) {
    items_.clear();
    indexed_ = 0;
    crl_ = crl;
  }
  if (count == indexed_) return;
  const size_t sorted = items_.size();
  // Only the new tail is read: with 3 entries indexed and 5 in the list, positions 3 and 4 are
  // added.
  for (int i = indexed_; i < count; ++i)
    items_.emplace_back(mapSerialNmber(X509_REVOKED_get0_serialNumber(sk_X509_REVOKED_value(list, i))), i);
  // The old part is already in order, so sorting the tail and merging the two runs avoids sorting
  // everything again.
  std::sort(items_.begin() + static_cast<long>(sorted), items_.end());
  std::inplace_merge(items_.begin(), items_.begin() + static_cast<long>(sorted), items_.end());
  indexed_ = count;
}

std::vector<int> TVyXSerialIndex::positionsOf(const ASN1_INTEGER* serial) const {
  std::vector<int> out;
  const std::string key = mapSerialNmber(serial);
  // Positions start at 0, so pairing the key with -1 lands on the first entry of that serial;
  // duplicates follow in list order.
  auto it = std::lower_bound(items_.begin(), items_.end(), std::make_pair(key, -1));
  for (; it != items_.end() && it->first == key; ++it) out.push_back(it->second);
  return out;
}
