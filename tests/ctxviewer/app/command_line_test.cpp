// The command line: options with '-' or '/' in any case, the last bare
// argument names the container (its case kept), paths starting with '/' are
// names, unknown options are ignored, help ends the program.
#include <gtest/gtest.h>

#include <QLabel>
#include <fstream>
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
  const std::string file = guitest::tempRoot() + "/User.pfx";
  std::ofstream(file) << "container";
  EXPECT_TRUE(parseCommandLine({"-CaHsm", "/Config", QString::fromStdString(file)}));
  EXPECT_TRUE(caHsmMode);
  EXPECT_TRUE(configAtStart);
  EXPECT_EQ(commandLineContainerName, file);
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
  testing::internal::CaptureStdout();
  EXPECT_FALSE(parseCommandLine({"-help"}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), text + "\n");  // the terminal gets the same text
  EXPECT_EQ(text.rfind("Командная строка:\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n" + std::string(58, ' ') + "c контейнером  личных ключей;\n"), std::string::npos);
  EXPECT_NE(text.find("\n" + std::string(14, ' ') + "окон и элементов"), std::string::npos);
  EXPECT_NE(text.find("-?, или -h, или -help - вывод данного окна справки."), std::string::npos);
}

// A container file that is not there is said before any password is asked,
// naming the file; the prompt then opens without it. A device name is not a file.
TEST(CommandLine, MissingContainerFileIsSaidFirst) {
  commandLineContainerName.clear();
  const std::string missing = guitest::tempRoot() + "/Нет такого.pfx";
  std::string text;
  guitest::onModalOf("TMessageViewForm", [&text](QWidget* w) {
    auto* form = static_cast<TMessageViewForm*>(w);
    text = form->textLabel()->text().toStdString();
    form->done(mrOk);
  });
  EXPECT_TRUE(parseCommandLine({QString::fromStdString(missing)}));
  EXPECT_EQ(text, "Файл контейнера личных ключей \"" + missing + "\" не найден!");
  EXPECT_EQ(commandLineContainerName, "");
  EXPECT_TRUE(parseCommandLine({"@:SHM_1A2B"}));
  EXPECT_EQ(commandLineContainerName, "@:SHM_1A2B");
  commandLineContainerName.clear();
}

// "--help" and "-h" print the usage on the terminal; it names the program as
// it is called here.
TEST(CommandLine, HelpOnTheTerminalNamesTheProgram) {
  for (const char* option : {"--help", "-h"}) {
    guitest::onModalOf("TMessageViewForm", [](QWidget* w) { static_cast<TMessageViewForm*>(w)->done(mrOk); });
    testing::internal::CaptureStdout();
    EXPECT_FALSE(parseCommandLine({option}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\nVyX509_CTXViewer <"), std::string::npos) << option << out;
    EXPECT_EQ(out.find(".exe"), std::string::npos) << option;
  }
}
