#include "api/csp/update_step.h"

#include <algorithm>

#include "core/container/keys_context.h"

namespace {

bool holds(const std::vector<TCIdentifier>& ids, const TCIdentifier& id) {
  return std::any_of(ids.begin(), ids.end(), [&id](const TCIdentifier& known) { return known.compare(id) == 0; });
}

}  // namespace

TVyXUpdateStep::TVyXUpdateStep(TCBaseUserKeysContext& ctx)
    : ctx_(ctx),
      depth_(ctx.updateDepth()),
      modified_(ctx.modified()),
      password_(ctx.dp()),
      keys_(idsOf(ctx.newKeys())),
      requests_(idsOf(ctx.requests())) {
  ctx_.beginUpdate();
}

TVyXUpdateStep::~TVyXUpdateStep() { abandon(); }

std::vector<TCIdentifier> TVyXUpdateStep::idsOf(const TCSBaseKeysList& list) {
  std::vector<TCIdentifier> ids;
  for (int i = 0; i < list.getCount(); ++i)
    if (TCIdentifier* id = list.at(i)->getID()) ids.push_back(*id);
  return ids;
}

unsigned TVyXUpdateStep::commit() {
  if (!open_) return 0;
  open_ = false;
  const unsigned rc = ctx_.endUpdate(false);
  if (rc != 0) {
    // The save failed and the file is as it was: the step's keys, requests
    // and password go (inside a bracket, so that nothing is written); its
    // other changes stay pending for a later save.
    ctx_.beginUpdate();
    undoKeysAndPassword();
    ctx_.setUpdateDepth(depth_);
  }
  return rc;
}

void TVyXUpdateStep::undoKeysAndPassword() {
  for (const TCIdentifier& id : idsOf(ctx_.requests()))
    if (!holds(requests_, id)) ctx_.deleteRequest(id, true);
  for (const TCIdentifier& id : idsOf(ctx_.newKeys()))
    if (!holds(keys_, id)) ctx_.deleteAllKeyData(id);
  if (ctx_.isFile() && !password_.equals(ctx_.dp())) ctx_.cpy_dp(password_.c_str());
}

void TVyXUpdateStep::abandon() {
  if (!open_) return;
  open_ = false;
  // Undone inside the bracket, so that nothing is written.
  undoKeysAndPassword();
  ctx_.setUpdateDepth(depth_);
  if (ctx_.modified() != modified_) ctx_.setModified(modified_);
}
