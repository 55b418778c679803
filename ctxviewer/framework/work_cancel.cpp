/*
 * Keeps one cancel flag pointer per thread; nested scopes put the previous one back, so the flag
 * must outlive its scope.
 */
#include "ctxviewer/framework/work_cancel.h"

namespace {
thread_local const std::atomic<bool>* tCancelFlag = nullptr;
}

bool workCancelRequested() { return tCancelFlag != nullptr && tCancelFlag->load(); }

TWorkCancelScope::TWorkCancelScope(const std::atomic<bool>* flag) : previous_(tCancelFlag) { tCancelFlag = flag; }

TWorkCancelScope::~TWorkCancelScope() { tCancelFlag = previous_; }
