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
    // A core application connects to no display; QApplication would, and
    // without one it aborts before a word is printed.
    const QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    describe(parser);
    // Qt's own options, such as -platform, are still in the list and count
    // as unknown here; only rejectLeftovers can tell them from mistakes.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        print(stdout, QCoreApplication::applicationName() + ' ' + QCoreApplication::applicationVersion() + '\n');
        return 0;
    }
    return std::nullopt;
}

std::optional<int> rejectLeftovers(const QCoreApplication &app)
{
    QCommandLineParser parser;
    describe(parser);
    // Prints its own message and exits non-zero on an unknown option; also
    // answers --help-all, which lists the options QApplication took out.
    parser.process(app);
    const QStringList extra = parser.positionalArguments();
    if (extra.isEmpty())
        return std::nullopt;
    print(stderr, QStringLiteral("%1: unexpected argument '%2'\nTry '%1 --help' for the options.\n")
                      .arg(QCoreApplication::arguments().constFirst().section('/', -1), extra.constFirst()));
    return 1;
}

} // namespace commandline
