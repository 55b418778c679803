/*
 * Feeds small documents to TCXMLBaseParser as one string, as a list of lines or as a file name,
 * and checks the events, the return codes and the error state left behind. The parser is watched
 * through two derived classes: one records what reaches the do... handlers and can refuse
 * elements, the other throws from a chosen on... handler. A return of 0 means the parse ended
 * without an error, which includes a stop asked for by the reader itself, so such tests look at
 * stopRequested as well.
 */
#include "core/common/result_codes.h"
#include "core/xml/xml_base_parser.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records the events a derived reader sees.
class RecordingParser : public TCXMLBaseParser {
 public:
  using TCXMLBaseParser::TCXMLBaseParser;
  std::vector<std::string> starts, ends, texts;
  bool refuse = false;

  // The name is noted before the base class acts on it, so an element that is then refused is
  // recorded too.
  void doStartTag(const char* name, const char** atts) override {
    starts.emplace_back(name);
    TCXMLBaseParser::doStartTag(name, atts);
  }
  void doEndTag(const char* name) override {
    ends.emplace_back(name);
    TCXMLBaseParser::doEndTag(name);
  }
  // The text is a run of len characters without a terminating zero, so the length has to be passed
  // on.
  void doCharData(const char* s, int len) override { texts.emplace_back(s, static_cast<size_t>(len)); }
  bool parseLine(const char*, const char**) override { return !refuse; }
};

TEST(XmlBaseParser, TextRunsLoseLeadingBlanksOnly) {
  RecordingParser p;
  // The run in b is blank throughout and produces no event at all, while "  ab" arrives as "ab".
  // That leaves two texts from three elements.
  ASSERT_EQ(p.doParse("<r><a>5</a><b> \r\n </b><c>  ab</c></r>"), 0);
  ASSERT_EQ(p.texts.size(), 2u);
  EXPECT_EQ(p.texts[0], "5");
  EXPECT_EQ(p.texts[1], "ab");
}

// A document cut short is an error, never a partial tree read as success.
TEST(XmlBaseParser, TruncatedDocumentsFailAndErrorsArePlaced) {
  // The last entry is complete but has a second root element, which XML forbids just as it forbids
  // a missing end.
  const char* truncated[] = {"<r><a/>", "", "<r a=\"1\"", "<r/><junk/>"};
  for (const char* t : truncated) {
    RecordingParser p;
    EXPECT_EQ(static_cast<unsigned>(p.doParse(t)), vyrc::kParseError) << t;
  }
  RecordingParser lines;
  EXPECT_NE(lines.doParse(std::vector<std::string>{"<r>", "<a/>"}), 0);

  RecordingParser bad;
  EXPECT_EQ(static_cast<unsigned>(bad.doParse("<r>\n<a></b></r>")), vyrc::kParseError);
  EXPECT_EQ(bad.errorLine(), 2);
  EXPECT_GT(bad.errorCode(), 0);
  EXPECT_NE(bad.getErrorText().find("Error at 2:"), std::string::npos);
}

TEST(XmlBaseParser, LinesAreJoinedWithoutSeparator) {
  RecordingParser ok;
  // The blank at the start of the second piece is what separates the attributes. Without it the
  // joined text reads a="1"b="2", which is not well-formed.
  EXPECT_EQ(ok.doParse(std::vector<std::string>{"<r a=\"1\"", " b=\"2\"/>"}), 0);
  RecordingParser bad;
  EXPECT_NE(bad.doParse(std::vector<std::string>{"<r a=\"1\"", "b=\"2\"/>"}), 0);
}

TEST(XmlBaseParser, StartElementFilter) {
  // Reading starts at b and ends with its end tag, so a and r before it and e after it are not
  // seen. The early stop still returns 0.
  RecordingParser p("b");
  ASSERT_EQ(p.doParse("<r><a/><b><c/><d/></b><e/></r>"), 0);
  EXPECT_EQ(p.starts, (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_TRUE(p.stopRequested());
}

TEST(XmlBaseParser, RefusedElementIsRecorded) {
  RecordingParser p;
  p.refuse = true;
  ASSERT_EQ(p.doParse("<r x=\"1\" y=\"2\"/>"), 0);
  // The element is kept as its name followed by attribute names and values, joined by blanks.
  EXPECT_EQ(p.refusedTag(), "r x 1 y 2");
  EXPECT_TRUE(p.stopRequested());
}

TEST(XmlBaseParser, AttributeArrayReaders) {
  const char* atts[] = {"VAL", "12", "n", "x", nullptr};
  // The count is of strings, names and values together: two pairs give 4, without the closing
  // null.
  EXPECT_EQ(attrsCount(atts), 4);
  EXPECT_STREQ(getStringValue(atts, nullptr), "12");
  EXPECT_EQ(getIntValue(atts, "val"), 12);
  // The value "x" is not a number and reads as 0, the same as a missing attribute, so 0 alone does
  // not tell the two apart.
  EXPECT_EQ(getIntValue(atts, "n"), 0);
  EXPECT_EQ(getIntValue(atts, "missing"), 0);
  EXPECT_EQ(getStringValue(atts, "missing"), nullptr);
}

TEST(XmlBaseParser, SaveWithoutNameWritesNothing) {
  RecordingParser p;
  EXPECT_EQ(p.save(nullptr), -1);
}

TEST(XmlBaseParser, DeepNestingIsRefused) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  RecordingParser p;
  EXPECT_NE(p.doParse(deep.c_str()), 0);
  // The unclosed tags would fail the parse on their own, so the depth is what shows that the limit
  // held.
  EXPECT_LE(p.depth(), TCXMLBaseParser::kMaxDepth);
}

TEST(XmlBaseParser, MissingFileIsAReadError) {
  RecordingParser p;
  EXPECT_EQ(static_cast<unsigned>(p.load("/nonexistent/file.xcfg")), vyrc::kReadError);
}

}  // namespace

namespace {

// Throws from the one event it is told to.
class ThrowingParser : public TCXMLBaseParser {
 public:
  enum Event { kStart, kEnd, kText, kOther };
  explicit ThrowingParser(Event event) : event_(event) {}

  void onStartTag(const char* name, const char** atts) override {
    // Waiting for b lets the elements before it pass, so the throw comes in the middle of a
    // running parse.
    if (event_ == kStart && std::string(name) == "b") throw std::runtime_error("start");
    TCXMLBaseParser::onStartTag(name, atts);
  }
  void onEndTag(const char* name) override {
    if (event_ == kEnd && std::string(name) == "b") throw std::runtime_error("end");
    TCXMLBaseParser::onEndTag(name);
  }
  void onCharData(const char* s, int len) override {
    if (event_ == kText) throw std::runtime_error("text");
    TCXMLBaseParser::onCharData(s, len);
  }
  void onData(const char* s, int len) override {
    // A different exception type from the other handlers, since the parser has to stop for this
    // one as well.
    if (event_ == kOther) throw std::bad_alloc();
    TCXMLBaseParser::onData(s, len);
  }

 private:
  Event event_;
};

}  // namespace

// An exception in a handler never unwinds through the XML library: the
// parse ends there with an error, whichever entry point ran it.
TEST(XmlBaseParser, ThrowingHandlerGivesAParseError) {
  // Holds at least one occasion for each of the four events.
  const char* doc = "<!-- note --><r><a/><b>text</b><c/></r>";
  for (auto event : {ThrowingParser::kStart, ThrowingParser::kEnd, ThrowingParser::kText, ThrowingParser::kOther}) {
    SCOPED_TRACE(event);
    ThrowingParser whole(event);
    EXPECT_EQ(static_cast<unsigned>(whole.doParse(doc)), vyrc::kParseError);
    EXPECT_EQ(whole.errorCode(), XML_ERROR_ABORTED);
    ThrowingParser lines(event);
    // The list form returns the library's code itself, while the string form returns kParseError
    // and keeps that code in errorCode().
    EXPECT_EQ(lines.doParse(std::vector<std::string>{"<!-- note --><r><a/>", "<b>text</b><c/></r>"}),
              XML_ERROR_ABORTED);
  }
}
