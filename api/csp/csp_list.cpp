/*
 * Searches the list from the front, so the first CSP that fits wins, and keeps the default pointer
 * in step with additions and removals. addCsp takes the key identifier text as the identity of a
 * CSP and copies one whose text is not listed yet. setDefault goes through it, so the default is
 * the listed object and not the one the caller holds.
 */
#include "api/csp/csp_list.h"

#include <cstring>

namespace {

// A null search text matches nothing, not even an empty one.
bool sameText(const TCString& a, const char* b) { return b != nullptr && strcmp(a.c_str(), b) == 0; }

}  // namespace

TVyX509Csp* TVyX509CspList::byKeyIDStr(const char* keyId) const {
  for (TVyX509Csp* csp : *this)
    if (sameText(csp->keyIDStr(), keyId)) return csp;
  return nullptr;
}

TVyX509Csp* TVyX509CspList::byAlgID(const char* alg) const {
  for (TVyX509Csp* csp : *this)
    if (sameText(csp->algIDStr(), alg)) return csp;
  return nullptr;
}

TVyX509Csp* TVyX509CspList::byAlgID_nids(int algNid, int signNid, bool activeOnly) const {
  for (TVyX509Csp* csp : *this)
    if (csp->isSutable4SignThis(algNid, signNid, activeOnly)) return csp;
  return nullptr;
}

TVyX509Csp* TVyX509CspList::byAlgID_nidsFlag(int algNid, int signNid, unsigned mask) const {
  // With mask 6 a CSP with flags 7 passes and one with flags 4 does not.
  for (TVyX509Csp* csp : *this)
    if (csp->isSutable4SignThis(algNid, signNid, false) && (mask == 0 || (csp->flags() & mask) == mask)) return csp;
  return nullptr;
}

TVyX509Csp* TVyX509CspList::findSutableIssuer(int algNid, int signNid, unsigned mask) const {
  TVyX509Csp* found = byAlgID_nidsFlag(algNid, signNid, mask);
  // A signature NID of 0 accepts any signature algorithm, so this second pass would repeat the
  // first if signNid were already 0.
  if (found == nullptr && signNid != 0) found = byAlgID_nidsFlag(algNid, 0, mask);
  return found;
}

TVyX509Csp* TVyX509CspList::addCsp(TVyX509Csp* csp) {
  if (csp == nullptr) return nullptr;
  if (TVyX509Csp* listed = byKeyIDStr(csp->keyIDStr().c_str())) return listed;
  auto* copy = new TVyX509Csp(*csp);
  insert(copy);
  return copy;
}

TVyX509Csp* TVyX509CspList::setDefault(TVyX509Csp* csp) {
  TVyX509Csp* listed = addCsp(csp);
  if (listed != nullptr) default_ = listed;
  return listed;
}

void TVyX509CspList::freeCsp(TVyX509Csp* csp) {
  // A CSP that is not in this list is left alone and not deleted.
  if (csp == nullptr || indexOf(csp) < 0) return;
  // Cleared before the object is deleted, so that the default does not point at freed memory.
  if (default_ == csp) default_ = nullptr;
  free(csp);
  if (default_ == nullptr && getCount() > 0) default_ = last();
}

void TVyX509CspList::deleteCsp(const char* keyId) { freeCsp(byKeyIDStr(keyId)); }
