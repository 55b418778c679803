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
// True when Qt finds a display for the platform QT_QPA_PLATFORM names (the
// X server's or Wayland's by default; offscreen and the like need none).
bool displayAvailable();
// True for -h, --help and --version, and for -? and -help without a display.
bool answersOnTerminal(const TCommandLine& line);
// Answers those requests on standard output, in the language in force,
// before the program needs a display or its settings: true when it did and
// the program ends (status 0).
bool answerOnTerminal(const QStringList& arguments);
