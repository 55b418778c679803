// The key change of a chosen certificate without a window: which
// certificates go elsewhere or are refused before anything is asked, when
// the early-change question comes, and that a change is followed by the
// hand-over of its requests and then refused while its request waits.
#include <string>
#include <vector>

#include "core/common/ca_result_codes.h"
#include "core/container/keys_context.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/model/chosen_key_change.h"
#include "key_change_fixture.h"
#include "rtl/log.h"
#include "tests/support/log_lines.h"

namespace keychangemodel {
namespace {

using Stop = TChosenKeyChange::TStop;
// What the callbacks were asked, and the answers they give.
struct Calls {
  bool yesToEarly = true;
  unsigned changeAnswer = 0;
  std::vector<std::string> questions;  // kind word of each early-change question
  std::vector<std::string> changes;    // kind text of each change
  std::vector<uint32_t> handedOver;
};

class ChosenKeyChangeTest : public KeyChangeModelTest {
 protected:
  TChosenKeyChange::TResult choose(TVyX509* certificate, Calls& calls, const TChosenKeyChange::TChange& change) {
    const TKeyChange keys = keyChange();
    return TChosenKeyChange(&csp_).run(
        certificate, [&keys](TVyX509* c, TCString& reason) { return keys.refusal(c, reason); },
        [&calls](TVyX509*, const char* kindWord) {
          calls.questions.emplace_back(kindWord);
          return calls.yesToEarly;
        },
        change, [&calls](uint32_t bits) { calls.handedOver.push_back(bits); });
  }
  // A change that only notes its call and answers as told.
  static TChosenKeyChange::TChange noted(Calls& calls) {
    return [&calls](TVyX509*, uint32_t bits, const char* kindText) {
      calls.changes.push_back(std::string(kindText) + (bits == kSign ? " sign" : " other"));
      return calls.changeAnswer;
    };
  }
};

TEST_F(ChosenKeyChangeTest, WhatIsAskedAndChangedByCertificate) {
  constexpr unsigned kFailed = 0xC0800002u;
  const struct {
    const char* certificate;  // null: the container's own
    bool yes;
    unsigned changeAnswer;
    Stop stop;
    std::vector<std::string> questions;
    std::vector<std::string> changes;
    std::vector<uint32_t> handedOver;
  } rows[] = {
      {"starting", true, 0, Stop::kStartCertificate, {}, {}, {}},
      {"kindless", true, 0, Stop::kNoKind, {}, {}, {}},
      {"foreign", true, 0, Stop::kRefused, {}, {}, {}},
      {nullptr, false, 0, Stop::kDeclined, {"ЭП"}, {}, {}},
      {nullptr, true, kFailed, Stop::kFailed, {"ЭП"}, {"ключа ЭП sign"}, {}},
      // An expired certificate needs no early change: nothing is asked.
      {"old", true, 0, Stop::kChanged, {}, {"ключа ЭП sign"}, {kSign}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.certificate != nullptr ? row.certificate : "own");
    TVyX509 read;
    if (row.certificate != nullptr) ASSERT_TRUE(read.read(pki_->pem(row.certificate).c_str()));
    TVyX509* certificate = row.certificate != nullptr ? &read : csp_.getSelfCrt();
    Calls calls;
    calls.yesToEarly = row.yes;
    calls.changeAnswer = row.changeAnswer;
    const TChosenKeyChange::TResult result = choose(certificate, calls, noted(calls));
    EXPECT_EQ(result.stop, row.stop);
    EXPECT_EQ(calls.questions, row.questions);
    EXPECT_EQ(calls.changes, row.changes);
    EXPECT_EQ(calls.handedOver, row.handedOver);
    EXPECT_TRUE(answers_.asked.empty()) << "the editor is the change's";
    if (row.stop == Stop::kRefused) {
      EXPECT_EQ(result.code, vyrc::kWrongKeyProfile);
      EXPECT_NE(std::string(result.reason.c_str()).find("\"Foreign Owner\" не содержит расширения профиля ключей"),
                std::string::npos)
          << result.reason.c_str();
    }
    if (row.stop == Stop::kFailed) EXPECT_EQ(result.code, kFailed);
    EXPECT_EQ(csp_.reqCount(), 0);
  }
}

// Yes to the early change: the real change makes the next signing key and
// its request, which is handed over; a second choice is refused while the
// request waits, before anything is asked.
TEST_F(ChosenKeyChangeTest, EarlyChangeThenRefusedWhileItsRequestWaits) {
  const TKeyChange keys = keyChange();
  const auto realChange = [&keys](TVyX509* certificate, uint32_t bits, const char*) {
    return keys.run(certificate, bits, true, [](const std::function<unsigned()>& change) { return change(); }).code;
  };
  Calls calls;
  vytest::caughtLogLines().clear();
  TVY_HLogOutFunc previous = csSetVY_HLogOutFunc(vytest::catchLogLine);
  const TChosenKeyChange::TResult result = choose(csp_.getSelfCrt(), calls, realChange);
  csSetVY_HLogOutFunc(previous);
  EXPECT_EQ(result.stop, Stop::kChanged);
  EXPECT_EQ(result.code, 0u);
  EXPECT_EQ(result.kindBits, kSign);
  EXPECT_EQ(calls.questions, std::vector<std::string>{"ЭП"});
  EXPECT_EQ(calls.handedOver, std::vector<uint32_t>{kSign});
  EXPECT_NE(csp_.container()->newSignKey(), nullptr);
  EXPECT_EQ(csp_.reqCount(), 1);
  EXPECT_TRUE(opensslOpens(kNewPassword));
  const std::string started = "40900006 Инициирована досрочная смена ключей ЭП владельца \"" +
                              std::string(keychangetest::kOwner) + "\"";
  ASSERT_FALSE(vytest::caughtLogLines().empty());
  EXPECT_EQ(vytest::caughtLogLines().front(), started);

  Calls again;
  EXPECT_EQ(choose(csp_.getSelfCrt(), again, noted(again)).stop, Stop::kAlreadyRequested);
  EXPECT_TRUE(again.questions.empty());
  EXPECT_TRUE(again.changes.empty());
  EXPECT_EQ(csp_.reqCount(), 1);
}

}  // namespace
}  // namespace keychangemodel
