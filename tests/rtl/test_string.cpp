// TCString and the text helpers: formatting, numbers, encodings, hex, Base64, case.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "rtl/rtl.h"

namespace {

// ---------------------------------------------------------------- 64-bit formatting
struct Fmt64Case {
  // Streamed after a mismatch to tell which row failed, since the two texts alone may not show
  // which conversion was meant.
  const char* name;
  // Owns its text: the TCFString temporary that formats it is gone once the table is built, while
  // the loop reads this field afterwards.
  std::string got;
  const char* want;
};

TEST(TCStringFormat, SixtyFourBitThroughPriMacros) {
  // The PRI macros put the matching length modifier into the format, so a 64-bit argument is read
  // at full width. -4294967296 is -2^32 with a low half of zeros, so a cut to 32 bits would print
  // 0. The last row puts a small number after the wide one to show that the next argument is still
  // found.
  const Fmt64Case cases[] = {
      {"int64 min", TCFString("%" PRId64, INT64_MIN).str(), "-9223372036854775808"},
      {"int64 max", TCFString("%" PRId64, INT64_MAX).str(), "9223372036854775807"},
      {"uint64 max", TCFString("%" PRIu64, UINT64_MAX).str(), "18446744073709551615"},
      {"hex upper", TCFString("%" PRIX64, UINT64_C(0xDEADBEEFCAFEBABE)).str(), "DEADBEEFCAFEBABE"},
      {"hex lower padded", TCFString("%016" PRIx64, UINT64_C(1)).str(), "0000000000000001"},
      {"mixed widths", TCFString("%d|%" PRId64 "|%s", -1, INT64_C(-4294967296), "x").str(), "-1|-4294967296|x"},
      {"size_t", TCFString("%zu", static_cast<size_t>(1) << 40).str(), "1099511627776"},
      {"after 32-bit", TCFString("%u %" PRIu64 " %u", 7u, UINT64_C(1) << 63, 9u).str(), "7 9223372036854775808 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(TCStringFormat, CatPrintfAppendsAndLongOutputGrows) {
  TCString s("a");
  s.cat_printf("-%" PRIu64, UINT64_C(42)).cat_printf("-%s", "b");
  EXPECT_EQ(s.str(), "a-42-b");
  std::string big(5000, 'x');
  // printf replaces the old text and cat_printf adds to it: 5000 letters, '|' and '5' make 5002
  // with "a-42-b" gone, and the later append brings 10002.
  s.printf("%s|%d", big.c_str(), 5);
  EXPECT_EQ(s.length(), 5002);
  EXPECT_EQ(s.str().substr(4998), "xx|5");
  s.cat_printf("%s", big.c_str());
  EXPECT_EQ(s.length(), 10002);
}

// ---------------------------------------------------------------- radix conversion
TEST(TCStringNumbers, ToTextInRadix) {
  // The second argument is the radix; in radix 36 the value 35 is the digit Z. The casts matter
  // because on 64-bit Linux the limit macros have type long, while these rows are meant for long
  // long arguments.
  struct { TCString got; const char* want; } cases[] = {
      {TCString(255u, 16), "FF"},
      {TCString(255, 2), "11111111"},
      {TCString(0, 10), "0"},
      {TCString(35, 36), "Z"},
      {TCString(-42, 10), "-42"},
      {TCString(static_cast<unsigned long long>(UINT64_MAX), 16), "FFFFFFFFFFFFFFFF"},
      {TCString(static_cast<long long>(INT64_MIN), 10), "-9223372036854775808"},
      {TCString(static_cast<unsigned long long>(UINT64_MAX), 10), "18446744073709551615"},
      {TCString(8, 8), "10"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.str(), c.want);
}

TEST(TCStringNumbers, AssignPicksTheIntegerType) {
  TCString s;
  // A literal 0 could also convert to a null pointer; as an int it has to be taken as a number.
  EXPECT_EQ(s.assign(0, 16).str(), "0");
  EXPECT_EQ(s.assign(UINT64_MAX, 16).str(), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(s.assign(0xFFFFFFFFu, 16).str(), "FFFFFFFF");
  EXPECT_EQ(s.assign(-1, 10).str(), "-1");
  EXPECT_EQ(s.assign(INT64_MIN, 10).str(), "-9223372036854775808");
}

TEST(TCStringNumbers, ParseUInt64Table) {
  // A "0x" prefix and blanks around the number are accepted, but a sign or a digit outside the
  // radix fails the whole text: "12a" does not yield 12. Octal 777 is 7*64 + 7*8 + 7 = 511.
  struct { const char* text; int radix; bool ok; uint64_t value; } cases[] = {
      {"FFFFFFFFFFFFFFFF", 16, true, UINT64_MAX},
      {"ffffffffffffffff", 16, true, UINT64_MAX},
      {"10000000000000000", 16, false, 0},       // 65 bits
      {"18446744073709551615", 10, true, UINT64_MAX},
      {"18446744073709551616", 10, false, 0},    // one above
      {"0x1F", 16, true, 31},
      {" 42 ", 10, true, 42},
      {"", 10, false, 0},
      {"12a", 10, false, 0},
      {"-1", 10, false, 0},
      {"777", 8, true, 511},
      {"8", 8, false, 0},
  };
  for (const auto& c : cases) {
    uint64_t v = 12345;
    bool ok = TCString(c.text).asUInt64(v, c.radix, 12345);
    EXPECT_EQ(ok, c.ok) << c.text;
    // A refused text must leave the default passed as the third argument, not a partly read
    // number.
    EXPECT_EQ(v, c.ok ? c.value : 12345u) << c.text;
  }
}

TEST(TCStringNumbers, ParseIntAndUIntEdges) {
  // Decimal text is held to the signed range, so 2147483648, one above INT_MAX, gives the default
  // 7. In radix 16 the 32 bits are taken as they stand, and FFFFFFFF becomes -1.
  int v = 0;
  EXPECT_TRUE(TCString("-2147483648").asInt(v, 7));
  EXPECT_EQ(v, INT_MIN);
  EXPECT_FALSE(TCString("2147483648").asInt(v, 7));
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(TCString("FFFFFFFF").asInt(v, 0, 16));  // a 32-bit pattern
  EXPECT_EQ(v, -1);
  unsigned u = 0;
  EXPECT_TRUE(TCString("4294967295").asUInt(u, 1));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_FALSE(TCString("4294967296").asUInt(u, 1));
  EXPECT_EQ(u, 1u);
  EXPECT_FALSE(TCString("x").asUInt(u, 3, 16));
  EXPECT_EQ(u, 3u);
  long long ll = 0;
  EXPECT_TRUE(TCString("-9223372036854775808").asInt64(ll));
  EXPECT_EQ(ll, INT64_MIN);
  EXPECT_EQ(TCString("nope").toInt(-5), -5);
  EXPECT_EQ(TCString("1F").toUInt(0, 16), 31u);
}

// ---------------------------------------------------------------- Windows-1251
TEST(TCStringEncoding, Cp1251RoundTripOfCyrillic) {
  // А to я fill 0xC0 to 0xFF in one run, but the letters of the first five rows lie outside it, so
  // a mapping by one fixed offset would fail on them.
  struct { const char* utf8; const char* cp1251; } cases[] = {
      {"Ґґ", "\xA5\xB4"},
      {"Іі", "\xB2\xB3"},
      {"Її", "\xAF\xBF"},
      {"Єє", "\xAA\xBA"},
      {"Ёё", "\xA8\xB8"},
      {"Ая", "\xC0\xFF"},
      {"№", "\xB9"},
      {"Привіт, світе!", "\xCF\xF0\xE8\xE2\xB3\xF2, \xF1\xE2\xB3\xF2\xE5!"},
      {"abc 123", "abc 123"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string bytes = toCP1251(c.utf8);
    EXPECT_EQ(bytes, c.cp1251) << c.utf8;
    EXPECT_EQ(fromCP1251(bytes.c_str(), static_cast<int>(bytes.size())), c.utf8) << c.utf8;
    TCString s;
    s.fromCP1251(bytes.c_str(), static_cast<int>(bytes.size()));
    EXPECT_EQ(s.str(), c.utf8);
    EXPECT_EQ(s.toCP1251(), bytes);
  }
}

TEST(TCStringEncoding, UnmappableCharactersBecomeQuestionMarks) {
  // Replacement goes by character, not by byte: 日 and 本 take three bytes each in UTF-8 but give
  // one question mark each, so eight bytes become four.
  EXPECT_EQ(toCP1251("a日本b"), "a??b");
  std::string back = fromCP1251("\x98", 1);  // the one undefined byte of the code page
  EXPECT_TRUE(isValidUtf8(back.data(), back.size()));
  // A single byte that is valid UTF-8 must be ASCII; U+FFFD as the replacement would take three
  // bytes.
  EXPECT_EQ(back.size(), 1u);
}

TEST(TCStringEncoding, ConvertTypesNormaliseToUtf8) {
  // Kind 3 (to UTF-8): valid UTF-8 stays, Windows-1251 bytes are converted.
  EXPECT_EQ(TCString("\xCF\xF0\xE8", scToUtf8).str(), "При");
  // 0xCF opens a two-byte sequence, but the 0xF0 after it is no continuation byte, so the text
  // above cannot be UTF-8. This one is valid and must not be converted a second time.
  EXPECT_EQ(TCString("При", scToUtf8).str(), "При");
  EXPECT_EQ(TCString("При", scFromUtf8).str(), "При");
  EXPECT_EQ(TCString("При", scToCP1251).str(), "\xCF\xF0\xE8");
  EXPECT_EQ(TCString("\xCF\xF0\xE8", scFromCP1251).str(), "При");
  EXPECT_EQ(TCString("\xCF\xF0\xE8").toUtf8().str(), "При");
  EXPECT_EQ(utf8_encode("\xC4\xE0").str(), "Да");
  // Despite the opposite names both calls end in UTF-8: the one above converts Windows-1251 bytes,
  // this one gets UTF-8 and leaves it as it is.
  EXPECT_EQ(utf8_decode("Да").str(), "Да");
}

// ---------------------------------------------------------------- hex
TEST(TCStringHex, BytesToTextAndBack) {
  const uint8_t bytes[] = {0x00, 0xAB, 0xFF, 0x10};
  TCString s;
  EXPECT_EQ(s.assignBuffer(bytes, 4).str(), "00ABFF10");
  EXPECT_EQ(s.assignBuffer(bytes, 0).str(), "");
  EXPECT_EQ(s.assignBuffer(nullptr, 3).str(), "");
  EXPECT_EQ(s.assignBufferEx(bytes, 4, 1, ',').str(), "00,AB,FF,10");
  // The third argument is the number of bytes in a group. The separator stands between groups and
  // not after the last, so three bytes in twos give "00AB FF".
  EXPECT_EQ(s.assignBufferEx(bytes, 3, 2, ' ').str(), "00AB FF");
  EXPECT_EQ(s.assignBufferEx(bytes, 4, 4, 0, true).str(), "00abff10");
  EXPECT_EQ(s.assignBufferEx(bytes, 1, 1, ',').str(), "00");
}

TEST(TCStringHex, Hex2BinEdges) {
  // The result is the number of bytes written, or -1 when the text is refused or needs more than
  // outSize bytes.
  struct { const char* text; int outSize; int want; } cases[] = {
      {"00abFF", 8, 3},
      {"", 8, 0},
      {"0", 8, -1},          // odd number of digits
      {"0G", 8, -1},         // not a digit
      {"00 11:22-33", 8, 4}, // separators between pairs
      {"001122", 2, -1},     // buffer too small
      {"0011", 2, 2},        // exactly fits
  };
  for (const auto& c : cases) {
    uint8_t out[8] = {};
    EXPECT_EQ(hex2bin(c.text, out, c.outSize), c.want) << c.text;
  }
  uint8_t out[4];
  ASSERT_EQ(hex2bin("00 11:22-33", out, 4), 4);
  EXPECT_EQ(out[0], 0x00);
  EXPECT_EQ(out[3], 0x33);
  TCString t("deadBEEF");
  uint8_t b[4];
  ASSERT_EQ(t.asBuffer(b, 4), 4);
  EXPECT_EQ(b[0], 0xDE);
  EXPECT_EQ(b[3], 0xEF);
}

// ---------------------------------------------------------------- Base64
TEST(TCStringBase64, Rfc4648Vectors) {
  // The lengths run through the remainders of division by 3: one byte left over gives "==", two
  // give "=", none gives no padding.
  struct { const char* plain; const char* b64; } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    TCString s;
    s.toBase64(c.plain, static_cast<int>(strlen(c.plain)));
    EXPECT_EQ(s.str(), c.b64);
    // Zero-filled because decoding is checked as a byte count; the zeros end the text for the
    // string comparison.
    char out[16] = {};
    EXPECT_EQ(TCString(c.b64).fromBase64(out, sizeof out), static_cast<int>(strlen(c.plain)));
    EXPECT_STREQ(out, c.plain);
  }
}

TEST(TCStringBase64, DecodingEdges) {
  // 'f' is 01100110: Z carries 011001 and g carries 10 followed by four zero bits. In "Zh==" the
  // last of those spare bits is 1, so two spellings of one byte would exist if it were accepted.
  struct { const char* text; bool ok; const char* plain; } cases[] = {
      {"Zm9v\nYmFy", true, "foobar"},  // white space skipped
      {"  Zg==  ", true, "f"},
      {"Zg=", false, nullptr},         // length not a multiple of 4
      {"Z", false, nullptr},
      {"Zg==Zg==", false, nullptr},    // data after padding
      {"Zh==", false, nullptr},        // non-zero bits after the last byte
      {"!!!!", false, nullptr},
      {"Zg===", false, nullptr},
  };
  for (const auto& c : cases) {
    bool ok = false;
    // The flag is needed because an empty result is also the right answer for an empty text.
    std::vector<uint8_t> v = TCString(c.text).fromBase64(&ok);
    EXPECT_EQ(ok, c.ok) << c.text;
    // Refused rows hold a null plain text, which must not reach the string comparison.
    if (c.ok) {
      EXPECT_EQ(std::string(v.begin(), v.end()), c.plain) << c.text;
    }
  }
  char small[2];
  EXPECT_EQ(TCString("Zm9v").fromBase64(small, 2), -1);  // does not fit
}

TEST(TCStringBase64, AllByteValuesRoundTrip) {
  uint8_t all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  // Both ends of the range meet the three padding cases: 254, 255 and 256 leave remainders 2, 0
  // and 1.
  for (int len : {1, 2, 3, 254, 255, 256}) {
    TCString s;
    s.toBase64(all, len);
    uint8_t out[256];
    ASSERT_EQ(s.fromBase64(out, 256), len);
    EXPECT_EQ(memcmp(out, all, static_cast<size_t>(len)), 0);
  }
}

// ---------------------------------------------------------------- case, trim, search
TEST(TCStringCase, CyrillicAndLatin) {
  TCString s("Привіт ґанок їжак єнот ёж Hello");
  s.upper();
  EXPECT_EQ(s.str(), "ПРИВІТ ҐАНОК ЇЖАК ЄНОТ ЁЖ HELLO");
  s.lower();
  EXPECT_EQ(s.str(), "привіт ґанок їжак єнот ёж hello");
  struct { const char* a; const char* b; bool equal; } cases[] = {
      {"ПРИВІТ", "привіт", true}, {"Ґудзик", "ґУДЗИК", true}, {"Ёж", "ёЖ", true},
      {"abc", "ABC", true}, {"абв", "абг", false}, {"", "", true}, {"a", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TCString(c.a).compareIC(c.b) == 0, c.equal) << c.a << " / " << c.b;
  // Compared with the exact-case search instead of a number, so the check does not depend on how
  // positions are counted.
  EXPECT_EQ(TCString("Київ, вул. Хрещатик").posIC("ХРЕЩ"), TCString("Київ, вул. Хрещатик").pos("Хрещ"));
  char buf[] = "ґанок Ї";
  EXPECT_STREQ(strUpper(buf), "ҐАНОК Ї");
}

TEST(TCStringEdit, TrimSearchAndParts) {
  EXPECT_EQ(TCString("  \t x y \r\n").trim().str(), "x y");
  EXPECT_EQ(TCString(" \t ").trim().str(), "");
  TCString p("/a/b/c.txt");
  // When the separator is absent, beforeLast gives the whole text and afterLast gives nothing, as
  // the two '#' checks show.
  EXPECT_EQ(p.beforeLast('/').str(), "/a/b");
  EXPECT_EQ(p.afterLast('/').str(), "c.txt");
  EXPECT_EQ(p.afterLast('#').str(), "");
  EXPECT_EQ(p.beforeLast('#').str(), "/a/b/c.txt");
  TCString kv("key=v=w");
  EXPECT_EQ(kv.name().str(), "key");
  EXPECT_EQ(kv.value().str(), "v=w");
  TCString r("a.b.c");
  EXPECT_EQ(tcsReplaceString(r, ".", "::"), 2);
  EXPECT_EQ(r.str(), "a::b::c");
  TCString list("issueOrdinaryCert, codeSigning,emailProtection");
  // Case is ignored and the return value counts the removed names. The blank after the removed
  // comma stays, yet the next call still finds " codeSigning", so blanks around a name do not
  // count.
  EXPECT_EQ(subtractCommaString(list, "IssueOrdinaryCert"), 1);
  EXPECT_EQ(list.str(), " codeSigning,emailProtection");
  EXPECT_EQ(subtractCommaStrings(list, "emailProtection, codeSigning"), 2);
  EXPECT_EQ(list.str(), "");
  // 1071 and hexadecimal 44F are the code points of Я and я. An unknown name and a lone ampersand
  // are left as they stand.
  TCString h("a &lt;b&gt; &amp; &#1071;&#x44F; &unknown; &");
  EXPECT_EQ(htm2chrStr(h).str(), "a <b> & Яя &unknown; &");
  char w[] = " a b\t\nc ";
  EXPECT_STREQ(removeWhites(w), "abc");
  char lf[] = "a\nb\n";
  EXPECT_EQ(removeChar(lf, '\n'), 2);
  EXPECT_STREQ(lf, "ab");
  char cc[] = "a\\b\\c";
  EXPECT_EQ(changeChar(cc, '\\', '/'), 2);
  EXPECT_STREQ(cc, "a/b/c");
}

TEST(TCStringWide, WideAndNarrow) {
  const wchar_t* w = L"Ключ №1";
  TCString n = wc2ch(w);
  EXPECT_EQ(n.str(), "Ключ №1");
  EXPECT_EQ(ch2wc(n.c_str()), std::wstring(w));
  char small[6];
  // ю would need bytes five and six, leaving no room for the terminator in a buffer of six, so it
  // is dropped whole.
  EXPECT_EQ(wc2ch(w, small, 6), 4);  // whole characters only: "Кл" is 4 bytes
  EXPECT_STREQ(small, "Кл");
}

}  // namespace
