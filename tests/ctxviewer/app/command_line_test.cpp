// The command line: options with '-' or '/' in any case, the last bare
// argument names the container (its case kept), paths starting with '/' are
// names, unknown options are ignored, help ends the program.
#include <gtest/gtest.h>

#include <QLabel>
#include <string>

#include "ctxviewer/app/command_line.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/gui_test_env.h"

TEST(CommandLine, ReadsOptionsAndTheContainerName) {
  const struct {
    QStringList args;
    const char* name;
    bool noUpdate, noRestore, caHsm, config, help;
  } cases[] = {
      {{}, "", false, false, false, false, false},
      {{"/CONFIG"}, "", false, false, false, true, false},
      {{"-NoUpd", "/NOREST"}, "", true, true, false, false, false},
      {{"-cahsm", "-config", "-noupd"}, "", true, false, true, true, false},
      {{"first.pfx", "Second.PFX"}, "Second.PFX", false, false, false, false, false},
      {{"/home/user/Keys/My.pfx"}, "/home/user/Keys/My.pfx", false, false, false, false, false},
      {{"/config", "/home/user/k.pfx", "-xyz", "/xyz"}, "/xyz", false, false, false, true, false},
      {{"-xyz", "@:SHM_1A2B"}, "@:SHM_1A2B", false, false, false, false, false},
      {{"-HELP"}, "", false, false, false, false, true},
      {{"/?"}, "", false, false, false, false, true},
      {{"-h", "late.pfx"}, "", false, false, false, false, true},
      {{"Шлях/ключі.pfx"}, "Шлях/ключі.pfx", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    const TCommandLine line = readCommandLine(c.args);
    const std::string args = c.args.join(' ').toStdString();
    EXPECT_EQ(line.containerName.toStdString(), c.name) << args;
    EXPECT_EQ(line.noUpdate, c.noUpdate) << args;
    EXPECT_EQ(line.noRestore, c.noRestore) << args;
    EXPECT_EQ(line.caHsm, c.caHsm) << args;
    EXPECT_EQ(line.config, c.config) << args;
    EXPECT_EQ(line.help, c.help) << args;
  }
}

TEST(CommandLine, AppliesSwitchesAndTheName) {
  commandLineContainerName.clear();
  caHsmMode = configAtStart = false;
  EXPECT_TRUE(parseCommandLine({"-CaHsm", "/Config", "/tmp/Keys/User.pfx"}));
  EXPECT_TRUE(caHsmMode);
  EXPECT_TRUE(configAtStart);
  EXPECT_EQ(commandLineContainerName, "/tmp/Keys/User.pfx");
  commandLineContainerName.clear();
  caHsmMode = configAtStart = false;
}

TEST(CommandLine, HelpIsShownAndEndsTheProgram) {
  std::string text;
  guitest::onModalOf("TMessageViewForm", [&text](QWidget* w) {
    auto* form = static_cast<TMessageViewForm*>(w);
    text = form->textLabel()->text().toStdString();
    guitest::saveScreenshot(form, "command_line_help");
    form->done(mrOk);
  });
  EXPECT_FALSE(parseCommandLine({"-help"}));
  EXPECT_EQ(text.rfind("Командная строка:\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n" + std::string(58, ' ') + "c контейнером  личных ключей;\n"), std::string::npos);
  EXPECT_NE(text.find("\n" + std::string(14, ' ') + "окон и элементов"), std::string::npos);
  EXPECT_NE(text.find("-?, или -h, или -help - вывод данного окна справки."), std::string::npos);
}
