#include "core/json/json_parser.h"
#include "tests/support/oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A folder of its own for each use: test cases may run side by side.
std::string freshDir() {
  std::string tmpl = testing::TempDir() + "/vy-XXXXXX";
  char* d = mkdtemp(tmpl.data());
  return d ? std::string(d) : testing::TempDir();
}

TEST(JsonTree, MembersArraysAndObjects) {
  TCJSParser p;
  const char* text = R"({"a": 1, "b": [true, "x"], "c": {"d": "e"}})";
  ASSERT_EQ(p.parse(text, 0), 0);
  TCJSNode& root = p.root();
  EXPECT_EQ(root.name(), "");
  EXPECT_EQ(root.type(), jsnObject);
  ASSERT_EQ(root.count(), 3);

  TCJSNode* a = root.byPath("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type(), jsnMember);
  EXPECT_EQ(a->value(), "1");
  EXPECT_EQ(a->valueType(), jsnPrimitive);

  TCJSNode* b = root.byPath("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->type(), jsnArray);
  ASSERT_EQ(b->count(), 2);
  EXPECT_EQ(b->at(0)->name(), "true");
  EXPECT_EQ(b->at(1)->name(), "x");

  TCJSNode* c = root.byPath("c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type(), jsnObject);
  EXPECT_EQ(root.getStringValue("c/d", "?"), "e");
  EXPECT_EQ(c->byPath("d")->level(), 2);
}

TEST(JsonTree, TypedGettersAndDefaults) {
  TCJSParser p;
  ASSERT_EQ(p.parse(R"({"y":"yes","one":"1","n":42,"h":"1A","neg":-7,"bad":"x1"})", 0), 0);
  TCJSNode& r = p.root();
  EXPECT_TRUE(r.getBoolValue("y", false));
  EXPECT_FALSE(r.getBoolValue("one", true));
  EXPECT_TRUE(r.getBoolValue("missing", true));
  EXPECT_FALSE(r.getBoolValue("missing", false));
  EXPECT_EQ(r.getIntValue("n", 0), 42);
  EXPECT_EQ(r.getIntValue("neg", 0), -7);
  EXPECT_EQ(r.getIntValue("bad", 5), 5);
  EXPECT_EQ(r.getHexValue("h", 0), 26);
  EXPECT_EQ(r.getStringValue("missing", "def"), "def");
  EXPECT_EQ(r.getValueType("n"), jsnPrimitive);
  EXPECT_EQ(r.getValueType("y"), jsnString);
  EXPECT_EQ(r.getValueType("missing"), 0);
  EXPECT_EQ(r.firstThat("H", true), r.byPath("h"));
  EXPECT_EQ(r.firstThat("H", false), nullptr);
}

TEST(JsonTree, EscapesStayInTheTextAndReferencesAreDecoded) {
  TCJSParser p;
  ASSERT_EQ(p.parse(R"({"s":"a\nb","h":"x&amp;y"})", 0), 0);
  EXPECT_EQ(p.root().getStringValue("s", ""), "a\\nb");
  EXPECT_EQ(p.root().getStringValue("h", ""), "x&y");
}

struct TokenCase {
  const char* text;
  int expected;  // token count, or -2 / -3
};

TEST(JsonTokenizer, ResultsOfTheEdgeCases) {
  const TokenCase cases[] = {
      {R"({"a": 1 2})", -2},          // two values for one key
      {"[1, 2", -3},                  // array left open
      {R"({"a": "b)", -3},            // string without closing quote
      {"}", -2},                      // closing before any token
      {R"({"a":1}})", 3},             // a closing bracket that closes nothing
      {R"({"a":1])", -2},             // mismatched bracket
      {R"(["\q"])", -2},              // bad escape
      {R"(["\u12G4"])", -2},          // bad unicode escape
      {R"(["\u00e9"])", 2},
      {R"({1: 2})", -2},              // a value where a key is expected
      {"@", -2},
      {"[tr\x01ue]", -2},             // control character inside a primitive
      {"", 0},
  };
  for (const auto& c : cases) {
    TCJSNParser p;
    EXPECT_EQ(p.parse(c.text, 0), c.expected) << c.text;
  }
}

TEST(JsonTokenizer, DeepNestingIsRefused) {
  std::string deep(10000, '[');
  TCJSNParser p;
  EXPECT_EQ(p.parse(deep.c_str(), 0), TCJSNParser::kInvalid);
  std::string ok(100, '[');
  ok += std::string(100, ']');
  TCJSParser t;
  EXPECT_EQ(t.parse(ok.c_str(), 0), 0);
}

TEST(JsonTokenizer, NulEndsTheText) {
  const char text[] = "[1]\0garbage";
  TCJSNParser p;
  EXPECT_EQ(p.parse(text, sizeof text - 1), 2);
}

// Accept/reject verdicts compared with Python's json module. Only texts whose
// shape the tokenizer's grammar covers are listed: like the strict mode it
// follows, it does not check number syntax and ignores a surplus closing
// bracket after a complete value.
TEST(JsonTokenizer, AgreesWithPythonJson) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  const char* texts[] = {
      R"({"a": [1, 2, {"b": null}], "c": "d"})",
      R"({"a": "x\"y\\z\/\b\f\n\r\t\u0041"})",
      R"([true, false, null, -1.5e3])",
      R"({"a": {"b": {"c": []}}})",
      R"({"a": "\x"})",
      R"({"a": 1)",
      R"(["abc)",
      R"({"a": 1]})",
      "[\"\\u12\"]",
      R"({"k": @})",
      R"({"a" 1})",
      R"({"a": 1 2})",
  };
  std::string dir = freshDir();
  std::string list = dir + "/json_cases.lst";
  FILE* lf = fopen(list.c_str(), "wb");
  ASSERT_NE(lf, nullptr);
  int n = 0;
  for (const char* t : texts) {
    std::string path = dir + "/json_case_" + std::to_string(n++) + ".txt";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(t, f);
    fclose(f);
    fprintf(lf, "%s\n", path.c_str());
  }
  fclose(lf);
  // One interpreter run prints 1 or 0 per file.
  std::string out = dir + "/json_verdicts.txt";
  std::string cmd = std::string("python3") +
                    " -c 'import json,sys\nfor p in open(sys.argv[1]).read().split():\n"
                    "  try:\n    json.load(open(p)); print(1)\n  except Exception: print(0)' " +
                    list + " > " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  FILE* vf = fopen(out.c_str(), "rb");
  ASSERT_NE(vf, nullptr);
  for (const char* t : texts) {
    int verdict = -1;
    ASSERT_EQ(fscanf(vf, "%d", &verdict), 1);
    TCJSParser p;
    bool ours = p.parse(t, 0) >= 0;
    EXPECT_EQ(ours, verdict == 1) << t;
  }
  fclose(vf);
}

// A long array is read in time linear in its length: 200,000 numbers
// (about 1.3 MB, an answer from outside can be that long).
TEST(JsonParser, LongArrayOfNumbers) {
  constexpr int kNumbers = 200000;
  std::string text = "[";
  for (int i = 0; i < kNumbers; ++i) text += (i ? "," : "") + std::to_string(i);
  text += "]";
  TCJSParser p;
  ASSERT_GE(p.parse(text.c_str(), static_cast<unsigned>(text.size())), 0);
  ASSERT_EQ(p.root().count(), kNumbers);
  EXPECT_EQ(p.root().at(0)->value(), "0");
  EXPECT_EQ(p.root().at(kNumbers - 1)->value(), std::to_string(kNumbers - 1));
}

// The memory a text may cost is tied to its size: values so short or
// nesting so deep that the tree would take many times the text are refused
// before the tree is built, while a text of the same size whose values are
// long is read.
std::string nestedAround(const std::string& inner, int depth) {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

std::string listOf(const std::string& value, int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += (i ? "," : "") + value;
  return text + "]";
}

TEST(JsonParser, TextsCostingFarMoreThanTheirSizeAreRefused) {
  const std::string longString = "\"" + std::string(200000, 'A') + "\"";
  const struct {
    const char* what;
    std::string text;
    int expected;
  } cases[] = {
      // 2 MB whose tree took 290 MB.
      {"a million zeros", listOf("0", 1000000), TCJSNParser::kTooLarge},
      // Each level copies the text inside it: 500 copies of 200 KB.
      {"a long string 500 levels deep", nestedAround(longString, 500), TCJSNParser::kTooLarge},
      {"a short string 500 levels deep", nestedAround("\"x\"", 500), 0},
      {"one string of 16 MiB", "{\"data\":\"" + std::string(16u << 20, 'A') + "\"}", 0},
      {"a thousand strings of 20 KB", listOf("\"" + std::string(20000, 'A') + "\"", 1000), 0},
  };
  for (const auto& c : cases) {
    TCJSParser p;
    EXPECT_EQ(p.parse(c.text.c_str(), static_cast<unsigned>(c.text.size())), c.expected) << c.what;
  }
  // The tokenizer alone stops at the budget too.
  TCJSNParser tokens;
  const std::string zeros = listOf("0", 1000000);
  EXPECT_EQ(tokens.parse(zeros.c_str(), static_cast<unsigned>(zeros.size())), TCJSNParser::kTooLarge);
}

}  // namespace
