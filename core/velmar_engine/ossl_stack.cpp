/*
 * Owns one OPENSSL_STACK and, when a free function is set, its items. The stack pointer may be
 * null: reads then find nothing and insert makes a new stack, so an object stays usable after
 * shutDown. Items taken out by remove or atRemove pass to the caller.
 */
#include "core/velmar_engine/ossl_stack.h"

TCOSSLStack::TCOSSLStack(FreeFunc freeFunc) : stack_(OPENSSL_sk_new_null()), free_(freeFunc) {}

TCOSSLStack::~TCOSSLStack() { shutDown(); }

void TCOSSLStack::shutDown() {
  if (stack_ == nullptr) return;
  if (free_ != nullptr)
    OPENSSL_sk_pop_free(stack_, free_);
  else
    OPENSSL_sk_free(stack_);
  stack_ = nullptr;
}

void TCOSSLStack::setStack(OPENSSL_STACK* stack, FreeFunc freeFunc) {
  // Runs before the new values are stored, so the old items meet the old free function; the new
  // stack must not be the one already held.
  shutDown();
  stack_ = stack;
  free_ = freeFunc;
}

bool TCOSSLStack::freeAll() {
  if (stack_ == nullptr) return true;
  if (free_ == nullptr) return false;
  OPENSSL_sk_pop_free(stack_, free_);
  stack_ = nullptr;
  return true;
}

void TCOSSLStack::freeAllFunc(FreeFunc freeFunc) {
  if (stack_ == nullptr) return;
  if (freeFunc != nullptr)
    OPENSSL_sk_pop_free(stack_, freeFunc);
  else
    OPENSSL_sk_free(stack_);
  stack_ = nullptr;
}

void* TCOSSLStack::at(int i) const {
  if (stack_ == nullptr || i < 0 || i >= OPENSSL_sk_num(stack_)) return nullptr;
  return OPENSSL_sk_value(stack_, i);
}

int TCOSSLStack::getCount() const { return stack_ == nullptr ? 0 : OPENSSL_sk_num(stack_); }

void* TCOSSLStack::remove(void* item) { return stack_ == nullptr ? nullptr : OPENSSL_sk_delete_ptr(stack_, item); }

int TCOSSLStack::insert(void* item) {
  if (stack_ == nullptr) stack_ = OPENSSL_sk_new_null();
  // The answer is the new item count, or 0 when the push failed and the item stays with the
  // caller.
  return stack_ == nullptr ? 0 : OPENSSL_sk_push(stack_, item);
}

void* TCOSSLStack::atRemove(int i) {
  if (stack_ == nullptr || i < 0 || i >= OPENSSL_sk_num(stack_)) return nullptr;
  return OPENSSL_sk_delete(stack_, i);
}

bool TCOSSLStack::atFree(int i) {
  if (free_ == nullptr) return false;
  void* item = atRemove(i);
  if (item != nullptr) free_(item);
  // True says that a free function is set, even when the index was out of range.
  return true;
}

bool TCOSSLStack::freeItem(void* item) {
  if (free_ == nullptr) return false;
  if (remove(item) != nullptr) free_(item);
  return true;
}
