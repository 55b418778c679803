/*
 * Keeps a process-wide map from masked 32-bit handles to live objects. An object enters the map
 * when its handle is first asked for and leaves it in its destructor, under the same lock that
 * lookups take. validateHVyX builds on the plain lookup: it compares the caller's pointer with the
 * mapped one before it reads the object's tag, so a stray pointer is not dereferenced.
 */
#include "api/csp/basic_csp.h"

#include <mutex>
#include <unordered_map>

#include "core/common/result_codes.h"

namespace {

constexpr uint32_t kLiveTag = 0x58437356u;  // "VsCX"
constexpr uint32_t kCspHandleMask = 0x5A3C96E1u;

// Live objects by handle. Ids count up and are masked; an id whose masked
// form is 0 or still in use is skipped.
struct HandleTable {
  std::mutex lock;
  std::unordered_map<HVyXCnt, TVyXBasicCSP*> objects;
  uint32_t lastId = 0;
};

HandleTable& table() {
  static HandleTable* t = new HandleTable;  // outlives every static object that holds a CSP
  return *t;
}

}  // namespace

TVyXBasicCSP::TVyXBasicCSP() : tag_(kLiveTag) {}

TVyXBasicCSP::~TVyXBasicCSP() {
  if (handle_ != 0) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    t.objects.erase(handle_);
  }
  tag_ = 0;
  handle_ = 0;
  type_ = 0;
  db_ = 0;
}

HVyXCnt TVyXBasicCSP::initHandle() {
  if (handle_ != 0) return handle_;
  HandleTable& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  HVyXCnt h = 0;
  // The first id is 1, which gives the handle 1 ^ 0x5A3C96E1 = 0x5A3C96E0. The test for a used
  // handle matters once lastId wraps round and meets ids of objects that still live.
  do {
    h = ++t.lastId ^ kCspHandleMask;
  } while (h == 0 || t.objects.count(h) != 0);
  t.objects.emplace(h, this);
  handle_ = h;
  return h;
}

unsigned TVyXBasicCSP::duplicate(TVyXBasicCSP&) { return vyrc::kNotSupported; }

bool TVyXBasicCSP::isLive() const { return tag_ == kLiveTag && handle_ != 0; }

TVyXBasicCSP* unmaskHVyX(HVyXCnt handle) {
  if (handle == 0) return nullptr;
  HandleTable& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second;
}

TVyXBasicCSP* validateHVyX(const void* object, HVyXCnt handle) {
  if (object == nullptr) return nullptr;
  TVyXBasicCSP* live = unmaskHVyX(handle);
  if (live == nullptr || live != object || !live->isLive()) return nullptr;
  return live;
}
TVyXBasicCSP* _validateHVyX(const void* object, HVyXCnt handle) { return validateHVyX(object, handle); }
