// The program's command line: options (with '-' or '/', any case) and one
// container name (the last bare argument). A slash starts an option only for
// the known option names: any other argument starting with '/' is a path.
#pragma once

#include <QString>
#include <QStringList>

struct TCommandLine {
  QString containerName;  // the last bare argument, as given
  bool noUpdate = false;  // -noupd
  bool noRestore = false; // -norest
  bool caHsm = false;     // -cahsm
  bool config = false;    // -config
  bool help = false;      // -?, -help (help box), -h, --help (terminal)
  bool onTerminal = false; // -h, --help, --version: answered on the terminal alone
  bool version = false;    // --version
};

// Reads the arguments (without the program's name).
TCommandLine readCommandLine(const QStringList& arguments);
// Reads the arguments and applies them to the run; false when the help text
// was shown and the program must end.
bool parseCommandLine(const QStringList& arguments);
// The help text (translated).
QString commandLineHelpText();
// Answers -h, --help and --version on standard output, in the language in
// force, before the program needs a display or its settings: true when it
// did and the program ends (status 0).
bool answerOnTerminal(const QStringList& arguments);
