// Configuration macros: built-ins from the environment and the program's
// folder, nested substitution, deletion, global integers, and macros that
// expand into themselves.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/common/cfg_macros.h"
#include "rtl/files.h"

namespace {

// The built-ins are taken once, at the first use of the store: set the
// environment before any test runs.
const bool kEnvironmentReady = [] {
  // With PUBLIC unset, the $PUBLIC$ macro is expected to take the ALLUSERSPROFILE value, which is
  // why both macros give the same folder below.
  unsetenv("PUBLIC");
  setenv("ALLUSERSPROFILE", "/srv/all users", 1);
  return true;
}();

}  // namespace

TEST(CfgMacros, BuiltinsComeFromTheEnvironmentAndTheProgramFolder) {
  ASSERT_TRUE(kEnvironmentReady);
  EXPECT_EQ(getCFGMacroValue("PUBLIC"), "/srv/all users");
  // A name is accepted with or without its delimiters.
  EXPECT_EQ(getCFGMacroValue("$ALLUSERS$"), "/srv/all users");
  TCString path("$PROGRAMDIR$/etc/a.xml");
  EXPECT_TRUE(substCFGMacroValues(path, true));
  EXPECT_EQ(path, getMainPathName("").str() + "/etc/a.xml");
}

TEST(CfgMacros, NestedMacrosAreSubstituted) {
  registerCFGMacro("$XCFG$", "$PUBLIC$/cfg");
  registerCFGMacro("PROFILES", "$XCFG$/profiles");
  // The stored body still contains $PUBLIC$; the lookup expands it, giving "/srv/all users" plus
  // "/cfg".
  EXPECT_EQ(getCFGMacroValue("XCFG"), "/srv/all users/cfg");
  EXPECT_EQ(getCFGMacroValue("$XCFG$"), getCFGMacroValue("XCFG"));
  TCString text("$PROFILES$/a;$XCFG$/b");
  EXPECT_TRUE(substCFGMacroValues(text, false));
  EXPECT_EQ(text, "/srv/all users/cfg/profiles/a;/srv/all users/cfg/b");
  // Every delimiter is dropped, the inner one as well as the outer pair.
  EXPECT_EQ(getCFGMacroBody("$A$B$"), "AB");
}

TEST(CfgMacros, DeletedOrUnknownMacroFailsAndKeepsTheText) {
  registerCFGMacro("X", "x-value");
  // A null value deletes the macro, so $X$ is unknown from here on.
  registerCFGMacro("X", nullptr);
  TCString text("a/$X$/b");
  EXPECT_FALSE(substCFGMacroValues(text, true));
  EXPECT_EQ(text, "a/$X$/b");
  TCString partly("$PUBLIC$/$NOPE$/$PUBLIC$");
  EXPECT_FALSE(substCFGMacroValues(partly, false));
  // One unknown name makes the result false, yet the known macros on both sides are still
  // replaced. The double slash is the literal one followed by the value's own.
  EXPECT_EQ(partly, "/srv/all users/$NOPE$//srv/all users");
  TCString single("cost: 5$");
  // A lone delimiter has no closing partner, so it is plain text and not a failure.
  EXPECT_TRUE(substCFGMacroValues(single, false));
  EXPECT_EQ(single, "cost: 5$");
  registerCFGMacro("Y", "y");
  unregisterCFGMacro("$Y$");
  EXPECT_EQ(getCFGMacroValue("Y"), "");
}

TEST(CfgMacros, MacroExpandingIntoItselfStops) {
  registerCFGMacro("LOOP", "a$LOOP$");
  registerCFGMacro("PING", "$PONG$");
  registerCFGMacro("PONG", "x$PING$");
  TCString text("$LOOP$");
  EXPECT_FALSE(substCFGMacroValues(text, false));
  TCString pair("[$PING$]");
  EXPECT_FALSE(substCFGMacroValues(pair, false));
  // PING and PONG add an "x" on each round, so a bounded length shows that the expansion is cut
  // off.
  EXPECT_LT(getCFGMacroValue("PING").length(), 1000);
}

TEST(CfgMacros, GlobalIntegersAreHexMacros) {
  registerGlobalIntValue("HTTP_TIMEOUT", 30000);
  // The value is kept as hexadecimal text: 30000 is 0x7530.
  EXPECT_EQ(getCFGMacroValue("HTTP_TIMEOUT"), "7530");
  EXPECT_EQ(getGlobalIntValue("HTTP_TIMEOUT"), 30000u);
  EXPECT_EQ(getGlobalIntValue("NO_SUCH_VALUE"), 0u);
  registerGlobalIntValue("ALL_BITS", 0xFFFFFFFFu);
  EXPECT_EQ(getGlobalIntValue("ALL_BITS"), 0xFFFFFFFFu);
  registerCFGMacro("NOT_HEX", "xyz");
  // Text that is not hexadecimal reads as 0, just like a missing name, so callers cannot tell
  // either from a stored zero.
  EXPECT_EQ(getGlobalIntValue("NOT_HEX"), 0u);
}

TEST(CfgMacros, DelimiterCanBeChanged) {
  registerCFGMacro("D", "dee");
  setCFGMacroPattern('%');
  TCString text("%D%-$D$");
  EXPECT_TRUE(substCFGMacroValues(text, false));
  EXPECT_EQ(text, "dee-$D$");
  // The delimiter is shared by the whole store, so later tests in the process need "$" back.
  setCFGMacroPattern('$');
}
