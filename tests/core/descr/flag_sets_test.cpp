/*
 * Checks the registry of named flag sets, which translates between numbers, field names and
 * captions and can be filled from code or from XML. The registry is shared by the process, so a
 * fixture gives each test the same small set S and clears it afterwards. The XML test goes full
 * circle: the sets are read, written as text, cleared and read again.
 */
#include "core/descr/flag_sets.h"

#include <gtest/gtest.h>

#include "core/cfg/xml_node_parser.h"

namespace {

class FlagSets : public testing::Test {
 protected:
  void SetUp() override {
    // Starts from an empty registry, so that fields left by an earlier test cannot change the
    // results.
    clearFBRegistry();
    addFBField("S", &a_);
    addFBField("S", &c_);
  }
  void TearDown() override { clearFBRegistry(); }
  TCFBoxField a_{"A", "Alpha", 0x1, 0};
  TCFBoxField c_{"C", "Gamma", 0x4, 0};
};

TEST_F(FlagSets, Conversions) {
  // 0x5 is 0x1 | 0x4. With true the set bits are resolved one by one; with false the number must
  // match a single field, and none has the value 5.
  EXPECT_EQ(fbCaptionByFlag("S", 0x5, true), "Alpha,Gamma");
  EXPECT_EQ(fbCaptionByFlag("S", 0x5, false), "");
  EXPECT_EQ(fbTextByFlag("S", 0x5, true), "A,C");
  // The unknown X is skipped, and 0x1 and 0x4 join into 0x5.
  EXPECT_EQ(fbFlagsByText("S", "A,X,C", true), 0x5u);
  EXPECT_EQ(fbFlagsByText("S", "X", false), kUnknownFlags);
  EXPECT_EQ(fbFlagsByText("S", "a", false), 0x1u);  // names ignore letter case
  EXPECT_EQ(fbCaptionByValue("S", "4", false), "Gamma");
  EXPECT_EQ(fbCaptionByValue("S", "10", true), "");  // read as hexadecimal: 16
  EXPECT_EQ(fbCaptionByValue("S", "zz", true), "zz");
  // The unknown name has no caption but its separator stays, hence the comma and space at the end.
  EXPECT_EQ(fbCaptionByNames("S", "A,X", true), "Alpha, ");
  EXPECT_EQ(fbCaptionByNames("S", "A,C", true), "Alpha, Gamma");
  EXPECT_EQ(fbTextByFlag("Unknown", 42, false), "42");
  EXPECT_EQ(fbFlagsByText("Unknown", "A", true), kUnknownFlags);

  // A field whose last member is 1 shows its caption only when the last argument is true.
  TCFBoxField hidden{"H", "Hidden", 0x8, 1};
  addFBField("S", &hidden);
  EXPECT_EQ(fbCaptionByFlag("S", 0x8, false), "");
  EXPECT_EQ(fbCaptionByFlag("S", 0x8, true), "Hidden");
}

TEST_F(FlagSets, AliasesAreCopies) {
  EXPECT_TRUE(addFBAlias("S", "T"));
  EXPECT_EQ(findFBFields("T")->aliasName(), "S");
  EXPECT_EQ(fbCaptionByFlag("T", 0x1, false), "Alpha");
  EXPECT_TRUE(addFBAlias("Nope", "T"));  // already registered: nothing changes
  EXPECT_FALSE(addFBAlias("Nope", "U"));
  // Added to S after the alias was made, so T does not see it.
  TCFBoxField late{"L", "Late", 0x10, 0};
  addFBField("S", &late);
  EXPECT_EQ(fbCaptionByFlag("T", 0x10, false), "");
}

TEST_F(FlagSets, XmlReadAndWriteBack) {
  TCXMLNodeParser p;
  ASSERT_EQ(p.doParse("<sets>"
                      "<S><A val=\"0x2\" capt=\"ignored\"/><N val=\"0x10\" capt=\"New &amp; &quot;q&quot;\"/></S>"
                      "<Z><zero val=\"0x0\" capt=\"Z0\"/><zz val=\"0\" capt=\"Z1\"/><nocap val=\"1\"/>"
                      "<bad val=\"x1\" capt=\"B\"/></Z>"
                      "<Al alias=\"S\"/>"
                      "</sets>"),
            0);
  // The three sets are S, Z and Al. S was registered already and gains N; Al comes after it in the
  // text, so its copy includes N.
  EXPECT_EQ(addXMLFBDescriptors(p.rootPtr()), 3);
  EXPECT_EQ(findFBFields("S")->valueByName("A"), 0x1u);  // described twice: kept
  EXPECT_EQ(findFBFields("S")->captionByName("N"), "New & \"q\"");
  ASSERT_NE(findFBFields("Z"), nullptr);
  // Zero values are kept whether written 0x0 or 0; a value that is no
  // number, or a field without a caption, is skipped.
  ASSERT_EQ(findFBFields("Z")->values().size(), 2u);
  EXPECT_EQ(findFBFields("Z")->values()[0].name, "zero");
  EXPECT_EQ(findFBFields("Al")->captionByName("N"), "New & \"q\"");

  // The writer gives only the sets, so the enclosing element is added here to make the text one
  // XML document.
  std::vector<std::string> lines{"<sets>"};
  EXPECT_EQ(toXMLAllFBDescriptors(lines), 3);
  lines.push_back("</sets>");
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  EXPECT_NE(text.find("    <Al alias =\"S\" />"), std::string::npos);
  EXPECT_NE(text.find("        <N val = \"0x10\" capt = \"New &amp; &quot;q&quot;\"/>"), std::string::npos);

  // The written form reads back to the same sets.
  clearFBRegistry();
  // The registry is empty at this point, so what is found below comes from the written text.
  TCXMLNodeParser again;
  ASSERT_EQ(again.doParse(text.c_str()), 0);
  addXMLFBDescriptors(again.rootPtr());
  EXPECT_EQ(findFBFields("S")->captionByName("N"), "New & \"q\"");
  EXPECT_EQ(findFBFields("Z")->values().size(), 2u);
}

}  // namespace
