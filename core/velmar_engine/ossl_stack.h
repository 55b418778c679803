// Owning wrapper of one crypto-library stack.
#pragma once

#include <openssl/safestack.h>

class TCOSSLStack {
 public:
  using FreeFunc = OPENSSL_sk_freefunc;

  TCOSSLStack() = default;
  explicit TCOSSLStack(FreeFunc freeFunc);
  virtual ~TCOSSLStack();
  TCOSSLStack(const TCOSSLStack&) = delete;
  TCOSSLStack& operator=(const TCOSSLStack&) = delete;

  // Frees every item (when a free function is set) and the stack.
  void shutDown();
  void setStack(OPENSSL_STACK* stack, FreeFunc freeFunc);
  void setFree(FreeFunc freeFunc) { free_ = freeFunc; }
  // False when a stack is held but no free function is set.
  bool freeAll();
  void freeAllFunc(FreeFunc freeFunc);
  void* at(int i) const;
  int getCount() const;
  void* remove(void* item);
  int insert(void* item);
  void* atRemove(int i);
  bool atFree(int i);
  bool freeItem(void* item);
  OPENSSL_STACK* stack() const { return stack_; }
  FreeFunc freeFunc() const { return free_; }

 private:
  OPENSSL_STACK* stack_ = nullptr;
  FreeFunc free_ = nullptr;
};
