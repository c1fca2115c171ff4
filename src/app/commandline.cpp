#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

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
                      .arg(arguments.constFirst().section('/', -1), extra.constFirst()));
    return 1;
}

} // namespace commandline
