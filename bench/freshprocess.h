#pragma once

#include <QProcessEnvironment>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// Figures that only mean something in a process of their own: start-up, the
// CPU a running race costs and the peak memory. The benchmark binary starts a
// fresh copy of itself with one of these flags; the copy prints "key value"
// lines on standard output and exits.
namespace fresh {

inline constexpr const char *StartupRace = "--startup-race";
inline constexpr const char *StartupBare = "--startup-bare";
// The bare window with a single label: what any window pays for its first text.
inline constexpr const char *StartupLabel = "--startup-label";
// The race window as the game starts it, then help opened by F1 for the first
// time: from the key to help's first picture.
inline constexpr const char *HelpFirstOpening = "--help-first-opening";
inline constexpr const char *RunRace = "--run-race";    // followed by the longest run in ms
inline constexpr const char *IdleBare = "--idle-bare";  // followed by how long to idle in ms

using Values = std::map<std::string, double>;

std::int64_t monotonicNs();

// Runs the child side when argv names one of the flags above and returns its
// exit code; returns nothing for any other command line.
std::optional<int> runChildMode(int argc, char **argv);

// Starts this binary again with the given arguments and collects what it
// printed. spawnedAtNs is the monotonic time just before the new process was
// created, so a child's own monotonic time stamps can be set against it.
std::optional<Values> spawnSelf(const QStringList &args, std::int64_t &spawnedAtNs);

// The same for another program, in the given environment.
std::optional<Values> spawn(const QString &program, const QStringList &args, const QProcessEnvironment &environment,
                            std::int64_t &spawnedAtNs);

// The path of this binary, for running it again under another program.
QString selfPath();

// Runs the program under valgrind's callgrind and returns the instructions it
// counted ("Collected"), or nothing when valgrind is missing or the program
// failed. options go to valgrind, before the program.
std::optional<double> instructions(const QString &program, const QStringList &args, const QStringList &options,
                                   const QProcessEnvironment &environment);

} // namespace fresh
