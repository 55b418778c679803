// A test with the built-in default key profile registered, as the program
// registers it at start, and the profile list emptied after each test, so
// that no profile a test registers reaches the next one.
#pragma once

#include <gtest/gtest.h>

#include "api/reqparams/default_profile.h"
#include "core/oid/national_objects.h"
#include "core/profiles/profile_list.h"

namespace vytest {

template <class Base = ::testing::Test>
class DefaultProfileFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    vyBindNationalObjects();
    ASSERT_TRUE(initDefaultProfile());
  }
  void TearDown() override {
    getDefPFList()->clear();
    Base::TearDown();
  }
};

}  // namespace vytest
