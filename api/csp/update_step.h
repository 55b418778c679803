// One step of work on a CSP's container inside its own update bracket. A
// step that succeeds closes its bracket (saving when it was the outermost).
// A step that fails puts back the bracket depth and the modified mark it
// found, the password of a file container, and drops the keys and requests
// that appeared during the step; so does a step whose closing save fails,
// whose other changes then stay pending. The file is written only when the
// outermost bracket closes, so nothing of a failed step has reached it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records/identifier.h"
#include "rtl/secret.h"

class TCBaseUserKeysContext;
class TCSBaseKeysList;

class TVyXUpdateStep {
 public:
  explicit TVyXUpdateStep(TCBaseUserKeysContext& ctx);
  // A step left without commit() is abandoned.
  ~TVyXUpdateStep();
  TVyXUpdateStep(const TVyXUpdateStep&) = delete;
  TVyXUpdateStep& operator=(const TVyXUpdateStep&) = delete;

  // Closes the bracket: endUpdate(false); a failed save abandons the step.
  unsigned commit();
  void abandon();

 private:
  // The identifiers of the list's records.
  static std::vector<TCIdentifier> idsOf(const TCSBaseKeysList& list);
  // Removes the keys and requests that were not there when the step began
  // and gives a file container back the password it had then.
  void undoKeysAndPassword();

  TCBaseUserKeysContext& ctx_;
  int32_t depth_;
  bool modified_;
  TCSecret password_;
  std::vector<TCIdentifier> keys_;
  std::vector<TCIdentifier> requests_;
  bool open_ = true;
};
