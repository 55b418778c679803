#include "api/csp/update_step.h"

#include "core/container/keys_context.h"

TVyXUpdateStep::TVyXUpdateStep(TCBaseUserKeysContext& ctx)
    : ctx_(ctx), depth_(ctx.updateDepth()), modified_(ctx.modified()) {
  ctx_.beginUpdate();
}

TVyXUpdateStep::~TVyXUpdateStep() { abandon(); }

unsigned TVyXUpdateStep::commit() {
  if (!open_) return 0;
  open_ = false;
  return ctx_.endUpdate(false);
}

void TVyXUpdateStep::abandon() {
  if (!open_) return;
  open_ = false;
  ctx_.setUpdateDepth(depth_);
  if (ctx_.modified() != modified_) ctx_.setModified(modified_);
}
