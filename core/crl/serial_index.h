// The entries of one CRL sorted by serial once, so that a serial is found by
// bisection instead of a walk over the list. The index follows its CRL:
// entries appended are added, and another CRL or a shorter list rebuilds it.
#pragma once

#include <openssl/x509.h>

#include <string>
#include <utility>
#include <vector>

class TVyXSerialIndex {
 public:
  // Brings the index in step with the CRL's entries; the caller holds the CRL's lock.
  void sync(const X509_CRL* crl);
  // Forgets everything: the CRL was freed or lost entries.
  void reset() { *this = TVyXSerialIndex(); }
  // Positions in list order of the entries with that serial.
  std::vector<int> positionsOf(const ASN1_INTEGER* serial) const;

 private:
  const X509_CRL* crl_ = nullptr;
  int indexed_ = 0;
  // Serial key and list position, ordered by key, then position.
  std::vector<std::pair<std::string, int>> items_;
};
