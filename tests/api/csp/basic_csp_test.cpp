// Handles of the CSP base: only the live object's own handle leads back to
// it; any changed bit, a destroyed object or another object does not.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "api/csp/basic_csp.h"
#include "core/common/result_codes.h"

namespace {

TEST(BasicCsp, OnlyTheOwnHandleOfALiveObjectValidates) {
  TVyXBasicCSP a;
  TVyXBasicCSP b;
  const HVyXCnt ha = a.initHandle();
  const HVyXCnt hb = b.initHandle();
  ASSERT_NE(ha, 0u);
  EXPECT_EQ(a.initHandle(), ha);
  EXPECT_EQ(a.getUHandle(), ha);
  EXPECT_EQ(validateHVyX(&a, ha), &a);
  EXPECT_EQ(unmaskHVyX(ha), &a);
  EXPECT_EQ(validateHVyX(&b, ha), nullptr);
  EXPECT_EQ(validateHVyX(&a, hb), nullptr);
  EXPECT_EQ(validateHVyX(nullptr, ha), nullptr);
  EXPECT_EQ(unmaskHVyX(0), nullptr);
  for (int bit = 0; bit < 32; ++bit) {
    const HVyXCnt changed = ha ^ (1u << bit);
    EXPECT_EQ(validateHVyX(&a, changed), nullptr) << "bit " << bit;
    EXPECT_NE(unmaskHVyX(changed), &a) << "bit " << bit;
  }
  EXPECT_EQ(a.containerType(), kVyXContainerType);
  EXPECT_EQ(a.dbHandle(), 0u);
  EXPECT_EQ(a.duplicate(b), vyrc::kNotSupported);
}

TEST(BasicCsp, DestroyedObjectsLoseTheirHandles) {
  std::vector<std::unique_ptr<TVyXBasicCSP>> objects;
  std::set<HVyXCnt> handles;
  for (int i = 0; i < 64; ++i) {
    objects.push_back(std::make_unique<TVyXBasicCSP>());
    handles.insert(objects.back()->initHandle());
  }
  EXPECT_EQ(handles.size(), objects.size());
  const HVyXCnt gone = objects[10]->initHandle();
  const void* address = objects[10].get();
  objects[10].reset();
  EXPECT_EQ(validateHVyX(address, gone), nullptr);
  EXPECT_EQ(unmaskHVyX(gone), nullptr);
  // A new object never takes the handle of a live one.
  TVyXBasicCSP fresh;
  handles.erase(gone);
  EXPECT_EQ(handles.count(fresh.initHandle()), 0u);
  for (const auto& object : objects) {
    if (object) {
      EXPECT_EQ(unmaskHVyX(object->initHandle()), object.get());
    }
  }
}

}  // namespace
