// The start of the program in the outside-container runs: shipped data only,
// no update check.
#pragma once

#include <gtest/gtest.h>

#include "ca_actions_fixture.h"
#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/update_config.h"

namespace outsiderun {

// The main window after the program's start.
inline void startWindow(TVyXViewCtxForm& window) {
  setNoStartUpdate(true);
  // The program takes its name (and so its data folders) from its file name.
  setupApplicationMacros("VyX509_CTXViewer");
  window.resize(1072, 598);
  caactions::ModalSpy messages;
  ASSERT_TRUE(window.startWork(false)) << messages.all();
}

}  // namespace outsiderun
