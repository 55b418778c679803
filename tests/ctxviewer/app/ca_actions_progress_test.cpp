// A CA exchange runs off the GUI thread under its progress window: while the
// CA says nothing the windows stay live, and Cancel ends the exchange at once
// and leaves the container as it was.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>

#include "ca_actions_fixture.h"
#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/progress_watch.h"
#include "tests/support/file_contents.h"

using caactions::CaActions;
using caactions::Client;
using caactions::Frame;
using caactions::ModalSpy;

TEST_F(CaActions, StalledExchangeKeepsTheWindowsLiveAndCancelLeavesTheContainer) {
  Frame* frame = openWindow();
  setService(true, Client::kJsonMode);
  const std::string file = containerOf("due");
  load(file);
  ASSERT_FALSE(makeNextSigningKey().empty());
  const std::vector<unsigned char> before = vytest::FileBytes(file);
  const int certificates = frame->csp()->container()->certificates().getCount();
  const size_t asked = ca_->recordsOf("/ca/").size();
  // The CA takes the first exchange and then says nothing for 20 s.
  ASSERT_TRUE(ca_->script(R"([{"path":"/ca/","silence":true,"silence_seconds":20}])"));

  // The GUI thread's timer: it counts while the CA holds the exchange (it
  // took the scripted silence), and after a few turns presses Cancel of the
  // exchange's window.
  const guitest::ProgressWatch watch([&] { return ca_->recordsOf("/ca/").size() > asked; }, 10,
                                     "ca_exchange_progress",
                                     [](TCProgressForm* form) { form->cancelButton()->click(); });
  ModalSpy spy;
  QElapsedTimer clock;
  clock.start();
  frame->action("actImportCertHTTP")->trigger();
  const qint64 took = clock.elapsed();

  EXPECT_GE(watch.ticks(), 10) << "the event loop ran while the CA was silent";
  EXPECT_TRUE(watch.acted());
  EXPECT_TRUE(watch.cancelShown());
  EXPECT_EQ(watch.text(), "Получение сертификатов со службы регистрации");
  EXPECT_LT(took, 8000) << "Cancel ends the exchange without waiting for the CA";
  EXPECT_EQ(ca_->recordsOf("/ca/").size(), asked + 1) << "nothing more is sent after Cancel";
  EXPECT_EQ(spy.count("TLogGrabViewForm"), 0) << spy.all();
  EXPECT_EQ(frame->csp()->container()->certificates().getCount(), certificates);
  EXPECT_EQ(vytest::FileBytes(file), before) << "the container file is untouched";
  EXPECT_EQ(runningProgressForm(), nullptr);
}
