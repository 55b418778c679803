// The command line: options with '-' or '/' in any case, the last bare
// argument names the container (its case kept), paths starting with '/' are
// names, unknown options are ignored, help ends the program.
#include <gtest/gtest.h>

#include <QLabel>
#include <filesystem>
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
      {{"--version", "late.pfx"}, "", false, false, false, false, false},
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
  EXPECT_NE(text.find("\n" + std::string(58, ' ') + "c контейнером личных ключей;\n"), std::string::npos);
  EXPECT_NE(text.find("\n" + std::string(14, ' ') + "окон и элементов"), std::string::npos);
  EXPECT_NE(text.find("-?, или -help - вывод данного окна справки;"), std::string::npos);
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

// "--help", "-h" and "--version" are answered on the terminal alone, before
// the program starts: no box, no settings; the usage names the program as it
// is called here and every option it explains.
TEST(CommandLine, TerminalRequestsAreAnsweredWithoutTheProgram) {
  for (const char* option : {"--help", "-h", "/H", "--HELP"}) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(answerOnTerminal({"-noupd", option, "late.pfx"})) << option;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Командная строка:\n", 0), 0u) << option << out;
    EXPECT_EQ(out.find(".exe"), std::string::npos) << option;
    const size_t synopsis = out.find("\nVyX509_CTXViewer <");
    ASSERT_NE(synopsis, std::string::npos) << option << out;
    const std::string synopsisLine = out.substr(synopsis + 1, out.find('\n', synopsis + 1) - synopsis - 1);
    for (const char* named : {"-noupd", "-norest", "-cahsm", "-config", "-?", "-h", "--version"}) {
      EXPECT_NE(synopsisLine.find(named), std::string::npos) << named << " not in " << synopsisLine;
      EXPECT_NE(out.find(std::string("\n    ") + named), std::string::npos) << named << " not explained";
    }
    // The program's own parsing leaves it to main: no help box, no start.
    EXPECT_FALSE(parseCommandLine({option}));
  }
  testing::internal::CaptureStdout();
  EXPECT_TRUE(answerOnTerminal({"--version"}));
  const std::string version = testing::internal::GetCapturedStdout();
  EXPECT_EQ(version.rfind("VyX509_CTXViewer 1.", 0), 0u) << version;
  EXPECT_EQ(version.back(), '\n');
  // The help box's options and everything else are the program's.
  testing::internal::CaptureStdout();
  for (const QStringList& args : {QStringList{}, QStringList{"-help"}, QStringList{"/?"}, QStringList{"-noupd", "k.pfx"}})
    EXPECT_FALSE(answerOnTerminal(args)) << args.join(' ').toStdString();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Every usage option of the started program, by a user whose home starts
// empty, without a display: answered on the terminal in the default
// language (Ukrainian), status 0, and nothing made in the home.
TEST(CommandLine, UsageOptionsWorkWithoutADisplayAndWriteNothing) {
  namespace fs = std::filesystem;
  const struct {
    const char* option;
    const char* starts;
  } cases[] = {
      {"--help", "Командний рядок:\n"}, {"-h", "Командний рядок:\n"},    {"-?", "Командний рядок:\n"},
      {"-help", "Командний рядок:\n"},  {"/?", "Командний рядок:\n"},    {"--version", "VyX509_CTXViewer 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string home = guitest::tempRoot() + "/usage-home";
    fs::remove_all(home);
    fs::create_directories(home);
    // A bounded run: a start that waited for a display or a box would be ended.
    int status = -1;
    const std::string out = guitest::runCommand("env -i PATH=/usr/bin:/bin HOME=" + home + " timeout 120 " VY_TEST_BIN_DIR
                                                "/VyX509_CTXViewer '" + c.option + "' 2>&1",
                                                &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.rfind(c.starts, 0), 0u) << out;
    for (const auto& entry : fs::recursive_directory_iterator(home)) ADD_FAILURE() << "made: " << entry.path();
  }
}
