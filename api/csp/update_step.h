// One step of work on a CSP's container inside its own update bracket. A
// step that succeeds closes its bracket (saving when it was the outermost);
// a step that fails puts back the bracket depth and the modified mark it
// found, so an outer bracket keeps its pending changes and stays open.
#pragma once

#include <cstdint>

class TCBaseUserKeysContext;

class TVyXUpdateStep {
 public:
  explicit TVyXUpdateStep(TCBaseUserKeysContext& ctx);
  // A step left without commit() is abandoned.
  ~TVyXUpdateStep();
  TVyXUpdateStep(const TVyXUpdateStep&) = delete;
  TVyXUpdateStep& operator=(const TVyXUpdateStep&) = delete;

  // Closes the bracket: endUpdate(false).
  unsigned commit();
  void abandon();

 private:
  TCBaseUserKeysContext& ctx_;
  int32_t depth_;
  bool modified_;
  bool open_ = true;
};
