// The owner-field rules of the new-key editor as a table of fields, texts
// and neighbours, without a widget: the verdict and the message code of each
// check of "Принять", and what typing into one field proposes for another.
// The transliterations expected come from the national table (Cabinet of
// Ministers of Ukraine resolution No. 55 of 27 January 2010).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/oid/national_objects.h"
#include "ctxviewer/model/owner_field_rules.h"

namespace {
namespace ownerrules {

using Msg = TOwnerFieldMessage;

// One row of the required-field table. A name missing from neighbours is a field the form lacks,
// while a name with an empty text is a field that is there but not filled in; the rows need both
// cases.
struct RequiredCase {
  const char* what;
  TOwnerField field;
  std::map<std::string, std::string> neighbours;
  bool passes;
  Msg message;
};

// Sets just what the required check and the e-mail check need. Whether the field is enabled or
// preset, and its nid, stay as TOwnerField makes them, so a test that depends on one of these sets
// it afterwards.
TOwnerField Field(const char* name, const char* value, bool required, const char* alternatives = "") {
  TOwnerField field;
  field.name = name;
  field.value = value;
  field.required = required;
  field.alternatives = alternatives;
  return field;
}

// Takes the field by value and returns the changed copy, so it can wrap Field() inside a table
// row.
TOwnerField Disabled(TOwnerField field) {
  field.enabled = false;
  return field;
}

TOwnerField Preset(TOwnerField field) {
  field.presetByPattern = true;
  return field;
}

// An empty required field passes when it takes no input, when the pattern gives its value, or when
// one of its alternatives has text. Without alternatives the refusal is kRequired; with them it is
// kOneOfRequired, even if the form has none of the fields named.
TEST(OwnerFieldRules, RequiredFieldsAndTheirAlternatives) {
  const RequiredCase cases[] = {
      {"filled", Field("cn", "Петренко Петро", true), {}, true, Msg::kNone},
      {"optional and empty", Field("o", "", false), {}, true, Msg::kNone},
      {"required and empty", Field("cn", "", true), {}, false, Msg::kRequired},
      {"required, empty, no input taken", Disabled(Field("st", "", true)), {}, true, Msg::kNone},
      {"required, empty, given by the pattern", Preset(Field("sn", "", true)), {}, true, Msg::kNone},
      {"one alternative filled", Field("DRFOU_Code", "", true, "velmarPSPNumber, unzr"),
       {{"velmarPSPNumber", ""}, {"unzr", "19900101-12345"}}, true, Msg::kNone},
      {"every alternative empty", Field("DRFOU_Code", "", true, "velmarPSPNumber, unzr"),
       {{"velmarPSPNumber", ""}, {"unzr", ""}}, false, Msg::kOneOfRequired},
      {"alternatives the form lacks", Field("DRFOU_Code", "", true, "velmarPSPNumber,unzr"), {}, false,
       Msg::kOneOfRequired},
      {"blank-padded alternative name found", Field("DRFOU_Code", "", true, " unzr "), {{"unzr", "x"}}, true,
       Msg::kNone},
  };
  for (const RequiredCase& c : cases) {
    // Stands in for the form. It matches names exactly, so the row with " unzr " passes only if
    // the check trims the name before it asks. Null says the form has no such field; otherwise the
    // pointer leads into the row's own map, which outlives the call.
    const auto lookup = [&c](const std::string& name) -> const std::string* {
      const auto found = c.neighbours.find(name);
      return found != c.neighbours.end() ? &found->second : nullptr;
    };
    const TOwnerFieldVerdict verdict = checkOwnerRequired(c.field, lookup);
    EXPECT_EQ(verdict.passes, c.passes) << c.what;
    EXPECT_EQ(verdict.message, c.message) << c.what;
  }
}

TEST(OwnerFieldRules, LimitedAttributeHoldsTenCharacters) {
  // The nid is looked up at run time, so the table cannot hold it as a constant. Zero has to stop
  // the test here: the limited rows would then be the same as the "no attribute" row, which
  // expects no limit.
  const int limited = vyNid(vyObjByLegacyNumber(1114));
  ASSERT_NE(limited, 0) << "the limited attribute is bound";
  const struct {
    const char* what;
    int nid;
    const char* value;
    bool passes;
  } cases[] = {
      {"ten Latin characters", limited, "ABCDEFGHIJ", true},
      {"eleven Latin characters", limited, "ABCDEFGHIJK", false},
      // Characters, not bytes: ten Cyrillic letters are twenty bytes of UTF-8.
      {"ten Cyrillic characters", limited, "АБВГДЕЖЗИК", true},
      {"eleven Cyrillic characters", limited, "АБВГДЕЖЗИКЛ", false},
      {"blanks at the ends left out", limited, "  ABCDEFGHIJ\t ", true},
      {"another attribute", 13 /* NID_commonName */, "ABCDEFGHIJKLMNOP", true},
      {"no attribute", 0, "ABCDEFGHIJKLMNOP", true},
  };
  for (const auto& c : cases) {
    // Each row has the same field name and differs in nid and text, so it is the nid that brings
    // the limit: sixteen letters pass under another nid or none. The padded row is fourteen
    // characters long as typed and ten once its ends are trimmed.
    TOwnerField field = Field("velmarAttr14", c.value, false);
    field.nid = c.nid;
    const TOwnerFieldVerdict verdict = checkOwnerLength(field);
    EXPECT_EQ(verdict.passes, c.passes) << c.what;
    if (!c.passes) {
      EXPECT_EQ(verdict.message, Msg::kTooLong) << c.what;
      EXPECT_EQ(verdict.limit, 10) << c.what;
    }
  }
}

// An address needs exactly one at sign with text on both sides; no dot is asked of the domain, as
// "a@b" passes. An empty or blank text passes too, since whether the field must be filled is the
// required check's matter. A forbidden character has its own message and is handed back in the
// verdict; 0 means there is none.
TEST(OwnerFieldRules, EmailAddresses) {
  const struct {
    const char* name;
    const char* value;
    Msg message;
    char forbidden;
  } cases[] = {
      {"email", "user@example.com", Msg::kNone, 0},
      {"EMAIL", "a@b", Msg::kNone, 0},
      {"email", "", Msg::kNone, 0},
      {"email", "   ", Msg::kNone, 0},
      {"email", " user@example.com ", Msg::kNone, 0},
      {"email", "userexample.com", Msg::kMalformed, 0},
      {"email", "@example.com", Msg::kMalformed, 0},
      {"email", "user@", Msg::kMalformed, 0},
      {"email", "a@b@c", Msg::kMalformed, 0},
      {"email", "@", Msg::kMalformed, 0},
      {"email", "us{er@example.com", Msg::kForbiddenChar, '{'},
      {"email", "user@exa|mple.com", Msg::kForbiddenChar, '|'},
      {"email", "user@example.com~", Msg::kForbiddenChar, '~'},
      {"email", "user@example.com\x7F", Msg::kForbiddenChar, '\x7F'},
      // Another field is no address: it is not checked as one.
      {"cn", "no at sign", Msg::kNone, 0},
  };
  for (const auto& c : cases) {
    const TOwnerFieldVerdict verdict = checkOwnerEmail(Field(c.name, c.value, false));
    EXPECT_EQ(verdict.passes, c.message == Msg::kNone) << c.name << "=" << c.value;
    EXPECT_EQ(verdict.message, c.message) << c.name << "=" << c.value;
    EXPECT_EQ(verdict.forbidden, c.forbidden) << c.name << "=" << c.value;
  }
}

// The order lists the form's names from top to bottom. Both names must be found for a yes: "gn" is
// in the list but "email" is not, so the answer is false. The empty entry does not disturb the
// order of the names around it.
TEST(OwnerFieldRules, FieldOrder) {
  const std::vector<std::string> order = {"CN", "sn", "gn", "", "DRFOU_Code", "velmarPSPNumber"};
  EXPECT_TRUE(ownerFieldAbove(order, "cn", "sn")) << "names compare without case";
  EXPECT_FALSE(ownerFieldAbove(order, "sn", "cn"));
  EXPECT_TRUE(ownerFieldAbove(order, "DRFOU_Code", "velmarPSPNumber"));
  EXPECT_FALSE(ownerFieldAbove(order, "gn", "email")) << "a field the form lacks";
  EXPECT_FALSE(ownerFieldAbove({}, "cn", "sn"));
}

// Splitting cuts at the first run of blanks: the first word is the surname and the rest, trimmed,
// the given names. Composing is not its exact reverse: "Шевченко" alone splits into a surname with
// no given names, but those two parts compose to an empty text, because both must be filled.
TEST(OwnerFieldRules, NameProposals) {
  const struct {
    const char* commonName;
    const char* surname;
    const char* givenNames;
  } splits[] = {
      {"Шевченко Тарас Григорович", "Шевченко", "Тарас Григорович"},
      {"Шевченко", "Шевченко", ""},
      {"Шевченко   Тарас ", "Шевченко", "Тарас"},
      {"", "", ""},
  };
  for (const auto& c : splits) {
    const TOwnerNameParts parts = splitOwnerCommonName(QString::fromUtf8(c.commonName));
    EXPECT_EQ(parts.surname.toStdString(), c.surname) << c.commonName;
    EXPECT_EQ(parts.givenNames.toStdString(), c.givenNames) << c.commonName;
  }
  const struct {
    const char* surname;
    const char* givenNames;
    const char* commonName;
  } composed[] = {
      {"Шевченко", "Тарас Григорович", "Шевченко Тарас Григорович"},
      {" Шевченко\t", " Тарас ", "Шевченко Тарас"},
      {"Шевченко", "  ", ""},
      {"", "Тарас", ""},
  };
  for (const auto& c : composed)
    EXPECT_EQ(composeOwnerCommonName(QString::fromUtf8(c.surname), QString::fromUtf8(c.givenNames)).toStdString(),
              c.commonName)
        << c.surname << "/" << c.givenNames;
}

// A proposal is made while the tax number still equals the last proposal, both empty at first.
// With "YUIA12" in both, the passport "ЮЯ123" gives "YUIA123"; "1234567890" differs from the last
// proposal "KM12345", so it is the user's own and nothing is proposed.
TEST(OwnerFieldRules, TaxNumberFollowsThePassportUntilTheUserWritesHisOwn) {
  const struct {
    const char* what;
    const char* passport;
    const char* currentTax;
    const char* lastProposal;
    const char* proposal;  // "" for none
  } cases[] = {
      {"first proposal", "КМ123456", "", "", "KM123456"},
      {"letters of two Latin characters", "ЖЩ654321", "", "", "ZHSHCH654321"},
      // Ю opens a word as "Yu", Я inside one is "ia".
      {"the proposal follows typing", "ЮЯ123", "YUIA12", "YUIA12", "YUIA123"},
      {"a tax number of the user's own stays", "КМ123456", "1234567890", "KM12345", ""},
      {"blanks only", "  ", "", "", ""},
      {"blanks at the ends left out", " АВ1 ", "", "", "AV1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(proposeOwnerTaxNumber(QString::fromUtf8(c.passport), QString::fromUtf8(c.currentTax),
                                    QString::fromUtf8(c.lastProposal))
                  .toStdString(),
              c.proposal)
        << c.what;
}

// The prefix "м. " before the city's name does not hide it, and an empty locality leaves the
// region alone.
TEST(OwnerFieldRules, RegionFollowsTheLocality) {
  EXPECT_TRUE(ownerRegionClearedFor("Київ"));
  EXPECT_TRUE(ownerRegionClearedFor("м. Київ"));
  EXPECT_TRUE(ownerRegionClearedFor("Севастополь")) << "the other city of special status";
  EXPECT_FALSE(ownerRegionClearedFor("Львів"));
  EXPECT_FALSE(ownerRegionClearedFor(""));
}

}  // namespace ownerrules
}  // namespace
