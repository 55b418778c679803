// A collection of CSPs that picks one by key, algorithm or flags, with a
// default CSP. The list owns copies of the CSPs added to it.
#pragma once

#include "api/csp/x509_csp.h"
#include "rtl/collections.h"

class TVyX509CspList : public TCCollection<TVyX509Csp> {
 public:
  TVyX509CspList() : TCCollection<TVyX509Csp>(4, 4) {}

  TVyX509Csp* getDefault() const { return default_; }
  TVyX509Csp* byKeyIDStr(const char* keyId) const;
  TVyX509Csp* byAlgID(const char* alg) const;
  TVyX509Csp* byAlgID_nids(int algNid, int signNid, bool activeOnly) const;
  // mask 0 accepts any flags; otherwise every bit of mask must be set.
  TVyX509Csp* byAlgID_nidsFlag(int algNid, int signNid, unsigned mask) const;
  // As byAlgID_nidsFlag, then without the signature NID when none matched.
  TVyX509Csp* findSutableIssuer(int algNid, int signNid, unsigned mask) const;
  // The listed CSP of the same key, else a new copy of csp (the caller keeps csp).
  TVyX509Csp* addCsp(TVyX509Csp* csp);
  TVyX509Csp* setDefault(TVyX509Csp* csp);
  // Removes and deletes csp; the last CSP becomes the default when there is none.
  void freeCsp(TVyX509Csp* csp);
  void deleteCsp(const char* keyId);

 private:
  TVyX509Csp* default_ = nullptr;
};
