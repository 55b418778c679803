// The CSP's container: binding, naming, loading, saving and the update bracket.
#include "api/csp/x509_csp.h"

#include <atomic>

#include "core/common/result_codes.h"
#include "core/container/keys_context.h"

namespace {

// Holds the caller's pointer, not a copy, so the table must stay alive while it is installed.
std::atomic<const TVyXTokenContextOps*> g_tokenOps{nullptr};

constexpr int kMediaTypeHsm = 18;

// The kind of context a container name needs: 2 HSM token, 1 active token, 0 plain.
int contextKindOf(const char* name) {
  if (name == nullptr) return 0;
  // "$a" gives 2, "@a" gives 1; "a" and the empty string give 0.
  return name[0] == '$' ? 2 : name[0] == '@' ? 1 : 0;
}

TCBaseUserKeysContext* newContextFor(const char* name) {
  const int kind = contextKindOf(name);
  const TVyXTokenContextOps* ops = g_tokenOps;
  // Without installed operations, or when make returns null, a token name falls through to a plain
  // context, so the result is never null.
  if (kind != 0 && ops != nullptr && ops->make != nullptr) {
    TCBaseUserKeysContext* ctx = ops->make(kind == 2 ? kMediaTypeHsm : 0);
    if (ctx != nullptr) return ctx;
  }
  return new TCBaseUserKeysContext(true);
}

}  // namespace

void setVyXTokenContextOps(const TVyXTokenContextOps* ops) { g_tokenOps = ops; }

TVyX509Csp::TVyX509Csp() = default;

TVyX509Csp::TVyX509Csp(const TVyX509Csp& src) : TVyXBasicCSP(), TVyXCspInterface() {
  // The virtual copy of a fully built base: this class's own.
  TVyX509Csp::copyFrom(src);
}

TVyX509Csp::~TVyX509Csp() { freeContainer(); }

void TVyX509Csp::forgetTexts() {
  keyIdText_.clear();
  algText_.clear();
}

// --- binding

TCBaseUserKeysContext* TVyX509Csp::container() {
  if (ctx_ == nullptr) {
    ctx_ = new TCBaseUserKeysContext(true);
    ctx_->setCSP(this);
  }
  return ctx_;
}

// Takes over ctx and releases the container bound before, which must therefore not be the same
// object. The old update depth is read before that release and given to the new container, so a
// bracket opened before the swap is still closed by its matching endUpdate.
TCBaseUserKeysContext* TVyX509Csp::setContainer(TCBaseUserKeysContext* ctx) {
  const int32_t depth = ctx_ == nullptr ? 0 : ctx_->updateDepth();
  freeContainer();
  clear();
  ctx_ = ctx;
  forgetTexts();
  if (ctx_ != nullptr) {
    ctx_->setCSP(this);
    ctx_->setUpdateDepth(depth);
  }
  return ctx_;
}

void TVyX509Csp::freeContainer() {
  if (ctx_ == nullptr) return;
  TCBaseUserKeysContext* ctx = ctx_;
  // Unbound before the release starts, so a nested call returns at once.
  ctx_ = nullptr;
  md_.setEVP_PKEY(nullptr);  // the bound key may be the container's
  hashing_ = false;
  ctx->freeInstanse();
  // A context that is not to be deleted here lives on and only loses its link to this CSP.
  if (ctx->shouldFree()) {
    delete ctx;
  } else {
    ctx->setCSP(nullptr);
  }
}

// Ownership passes to the caller. ctx_ is nulled before clear(), which would otherwise free the
// context being handed out.
TCBaseUserKeysContext* TVyX509Csp::takeAwayCtx() {
  TCBaseUserKeysContext* ctx = ctx_;
  ctx_ = nullptr;
  if (ctx != nullptr) ctx->setCSP(nullptr);
  clear();
  return ctx;
}

void TVyX509Csp::clear() {
  freeContainer();
  forgetTexts();
}

// The copy is complete before setContainer releases the present container, so src may even be this
// object.
unsigned TVyX509Csp::copyFrom(const TVyX509Csp& src) {
  TCBaseUserKeysContext* copy = nullptr;
  if (src.ctx_ != nullptr) {
    copy = src.ctx_->newInstance();
    (void)src.ctx_->duplicate(*copy);  // a failed copy leaves the new context empty
  }
  forgetTexts();
  setContainer(copy);
  flags_ = src.flags_;
  return 0;
}

// Copies into the container the target already has, creating one on either side if missing; a
// target of another class is refused.
unsigned TVyX509Csp::duplicate(TVyXBasicCSP& dst) {
  auto* target = dynamic_cast<TVyX509Csp*>(&dst);
  if (target == nullptr) return vyrc::kWrongObjectType;
  return container()->duplicate(*target->container());
}

// --- name, load, save

unsigned TVyX509Csp::setContainerName(const char* name) {
  // 3 equals no real kind, so an unbound CSP gets a new context. Otherwise renaming "a" to "b"
  // keeps the context, while "a" to "@a" replaces it.
  const int bound = ctx_ == nullptr ? 3 : contextKindOf(ctx_->fileName());
  if (bound != contextKindOf(name)) setContainer(newContextFor(name));
  container()->setFileName(name);
  return 0;
}

TCString TVyX509Csp::getContainerName() const { return ctx_ == nullptr ? TCString() : TCString(ctx_->fileName()); }

bool TVyX509Csp::empty() const { return ctx_ == nullptr || ctx_->empty(); }

unsigned TVyX509Csp::load(const char* name, const char* password) {
  setContainerName(name);
  forgetTexts();
  const unsigned rc = ctx_->load(name, password);
  if (rc != 0) return rc;
  ctx_->setCSP(this);
  return 0;
}

// The save comes before the clearing, and its result is what the caller gets.
unsigned TVyX509Csp::close() {
  const unsigned rc = updateCtx();
  if (ctx_ != nullptr) ctx_->clear();
  forgetTexts();
  return rc;
}

// A plain name writes the present container and keeps it bound. A token name fills a new context,
// which replaces the container only if copying and writing both succeed.
unsigned TVyX509Csp::saveAs(const char* name, const char* password) {
  if (contextKindOf(name) == 0) return container()->save(name, password);
  const TVyXTokenContextOps* ops = g_tokenOps;
  if (ops == nullptr || ops->make == nullptr || ops->openStorage == nullptr || ops->duplicateFrom == nullptr)
    return vyrc::kUnsupportedDevice;
  TCBaseUserKeysContext* token = ops->make(0);
  if (token == nullptr) return vyrc::kUnsupportedDevice;
  token->setFileName(name);
  const unsigned opened = ops->openStorage(token, password);
  if (opened != 0) {
    delete token;
    return opened;
  }
  unsigned rc = ops->duplicateFrom(token, container());
  if (rc == 0) rc = token->update();
  // The storage is closed on success and failure alike, before the token is either bound or
  // deleted.
  if (ops->closeStorage != nullptr) ops->closeStorage(token);
  if (rc == 0)
    setContainer(token);
  else
    delete token;
  return rc;
}

// The container writes itself under the new password (once), or keeps the old one.
unsigned TVyX509Csp::changePassword(const char* oldPassword, const char* newPassword) {
  return container()->changePassword(oldPassword, newPassword, false);
}

// Answers 0 without creating a container, unlike the methods that go through container().
uint64_t TVyX509Csp::getContainerId() { return empty() ? 0 : ctx_->getUID(); }

// --- update bracket

void TVyX509Csp::beginUpdate() { container()->beginUpdate(); }

unsigned TVyX509Csp::endUpdate(bool force) { return container()->endUpdate(force); }

unsigned TVyX509Csp::updateCtx() {
  TCBaseUserKeysContext* ctx = container();
  // Inside an open bracket nothing is written and 0 is returned; the save is left to the outermost
  // endUpdate.
  return ctx->updateDepth() > 0 ? 0 : ctx->update();
}
