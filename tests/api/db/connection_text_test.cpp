// The connection text: values holding the separators come back as given
// and never add or replace a key.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "api/db/connection_text.h"

namespace {

// Each of the seven values is paired with each as server and database, built into one text and
// parsed back. User name and password also hold a comma, an equals sign and a trailing backslash,
// so the escaping is tested in all four fields. If the comma in "x,Database=/etc/other" were left
// bare, the server would end at "x" and a second Database would follow.
TEST(ConnectionText, ValuesWithSeparatorsRoundTrip) {
  const char* const values[] = {"",
                                "/tmp/plain.sqlite",
                                "/tmp/a,b=c.sqlite",
                                "x,Database=/etc/other",
                                "back\\slash\\",
                                "=,=\\,",
                                "Іван,Петренко"};
  for (const char* server : values)
    for (const char* database : values) {
      const std::string text = makeConnectionText(server, database, "user,name", "p=w\\");
      std::map<std::string, std::string> parsed;
      ASSERT_TRUE(parseConnectionText(text.c_str(), parsed)) << text;
      // Empty values count too: their keys must still appear in the map.
      EXPECT_EQ(parsed.size(), 4u) << text;
      EXPECT_EQ(parsed["Server"], server) << text;
      EXPECT_EQ(parsed["Database"], database) << text;
      EXPECT_EQ(parsed["User_Name"], "user,name") << text;
      EXPECT_EQ(parsed["Password"], "p=w\\") << text;
    }
  std::map<std::string, std::string> parsed;
  // A key without an equals sign fails like a null pointer, while an empty text succeeds and
  // yields no keys.
  EXPECT_FALSE(parseConnectionText("Database", parsed));
  EXPECT_FALSE(parseConnectionText(nullptr, parsed));
  EXPECT_TRUE(parseConnectionText("", parsed));
  EXPECT_TRUE(parsed.empty());
}

}  // namespace
