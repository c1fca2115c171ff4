#pragma once

#include <optional>

class QCoreApplication;

// The program's command line: Qt's own options, --help and --version, and
// nothing else. Each function returns the exit status when the program is to
// end there, before it opens a window.
namespace commandline {

// Where the answers to the command line go: the standard output and error
// as the program was given them, and for a windowed program on Windows,
// which is given none, the console it was started from. Never a message
// box, which would wait for someone to press OK. Called before anything is
// written.
void answerOnConsole();

// --help and --version need no display, so they are answered before the
// application connects to one: from a text console or over ssh too.
std::optional<int> answerWithoutDisplay(int argc, char *argv[]);

// The game opens windows, and without a desktop session there is nowhere to
// open them: said in one line, where Qt would end with advice to reinstall.
// A platform named outright (-platform, QT_QPA_PLATFORM) is left to Qt.
std::optional<int> refuseWithoutDisplay(int argc, char *argv[]);

// Once QApplication has taken out the options it handles itself, whatever
// is left over is a mistake.
std::optional<int> rejectLeftovers(const QCoreApplication &app);

} // namespace commandline
