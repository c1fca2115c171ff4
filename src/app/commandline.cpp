#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Kriechderby: five snails race across a green track; bet on the winner and on every place."));
    // Qt's own options are words behind a single dash (-platform, -reverse);
    // read as bundled letters, -reverse would contain -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

namespace commandline {

void answerOnConsole()
{
#ifdef Q_OS_WIN
    // A windowed program gets no console of its own. Started from a command
    // prompt it may write to that prompt's console; a stream that was handed
    // over as a pipe or a file (by a script, or by QProcess) stays where it
    // goes. Started from Explorer there is nowhere to write, and the answer
    // is lost: the exit status still tells it.
    const auto given = [](DWORD stream) {
        const HANDLE handle = GetStdHandle(stream);
        return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
    };
    const bool outGiven = given(STD_OUTPUT_HANDLE), errGiven = given(STD_ERROR_HANDLE);
    if ((!outGiven || !errGiven) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!outGiven)
            std::freopen("CONOUT$", "w", stdout);
        if (!errGiven)
            std::freopen("CONOUT$", "w", stderr);
    }
    // Qt's parser answers a program without a console in a message box of
    // its own, which waits for OK: a mistyped option in a script would hang
    // it.
    qputenv("QT_COMMAND_LINE_PARSER_NO_GUI_MESSAGE_BOXES", "1");
#endif
}

std::optional<int> answerWithoutDisplay(int argc, char *argv[])
{
    // Started from the launcher, the game gets no arguments at all.
    if (argc <= 1)
        return std::nullopt;
    // Decoded as QCoreApplication decodes them. An application object made
    // here on every start, only to be thrown away, would set up an event
    // dispatcher, the locale and logging that QApplication sets up again.
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    describe(parser);
    // Qt's own options, such as -platform, are still in the list and count
    // as unknown here; only rejectLeftovers can tell them from mistakes.
    parser.parse(arguments);
    if (!parser.isSet(QStringLiteral("help")) && !parser.isSet(QStringLiteral("version")))
        return std::nullopt;
    // The help text names the program from the application's arguments. A
    // core application connects to no display; QApplication would, and
    // without one it aborts before a word is printed.
    const QCoreApplication app(argc, argv);
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, parser.helpText());
        return 0;
    }
    print(stdout, QCoreApplication::applicationName() + ' ' + QCoreApplication::applicationVersion() + '\n');
    return 0;
}

std::optional<int> refuseWithoutDisplay(int argc, char *argv[])
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN) || defined(Q_OS_WASM)
    // The desktop, or the page, is always there.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return std::nullopt;
#else
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return std::nullopt;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-platform" || argument == "--platform" || argument.startsWith("-platform=")
            || argument.startsWith("--platform="))
            return std::nullopt;
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    print(stderr, QStringLiteral("kriechderby: the game needs a desktop session, and none was found "
                                 "(neither DISPLAY nor WAYLAND_DISPLAY is set)\n"));
    return 1;
#endif
}

std::optional<int> rejectLeftovers(const QCoreApplication &app)
{
    const QStringList arguments = app.arguments();
    if (arguments.size() <= 1)
        return std::nullopt;
    QCommandLineParser parser;
    describe(parser);
    // Prints its own message and exits non-zero on an unknown option; also
    // answers --help-all, which lists the options QApplication took out.
    parser.process(arguments);
    const QStringList extra = parser.positionalArguments();
    if (extra.isEmpty())
        return std::nullopt;
    print(stderr, QStringLiteral("%1: unexpected argument '%2'\nTry '%1 --help' for the options.\n")
                      .arg(QFileInfo(arguments.constFirst()).fileName(), extra.constFirst()));
    return 1;
}

} // namespace commandline
