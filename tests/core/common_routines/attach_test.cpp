// What the library's attach sets up and its detach releases.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/objects/attr_getters.h"
#include "core/profiles/profile_list.h"

TEST(CoreAttach, NamedGettersAreRegistered) {
  EXPECT_NE(findXGetter("DRFOUCode"), nullptr);
  EXPECT_NE(findXGetter("userCertificate;binary"), nullptr);
  EXPECT_EQ(findXGetter("x509policyInformationIdentifier"), nullptr);
}

TEST(CoreAttachDeathTest, ExitWithRegisteredProfilesIsClean) {
  // The profiles are freed at unload, around the crypto library's own shutdown.
  EXPECT_EXIT(
      {
        registerXProfile(new TCXProfileDescriptor("exitA", "A", "A", 31, "CN"));
        registerXProfile(new TCXProfileDescriptor("exitB", "B", "B", 0, "CN"));
        initNewKeysItemList("exitA,exitB");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
