#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Where Windows differs for a program on the command line. Its C runtime
// writes text with Windows' line ends, the program is named by its file,
// and a program started from Explorer gets no standard streams at all.
#ifdef Q_OS_WIN
const QString LineEnd = QStringLiteral("\\r\\n");
const QString ProgramFile = QStringLiteral("kriechderby\\.exe");
void withoutStreams(QProcess &game)
{
    game.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->startupInfo->dwFlags &= ~STARTF_USESTDHANDLES;
        arguments->inheritHandles = false;
    });
}
#else
const QString LineEnd = QStringLiteral("\\n");
const QString ProgramFile = QStringLiteral("kriechderby");
void withoutStreams(QProcess &game)
{
    game.setStandardOutputFile(QProcess::nullDevice());
    game.setStandardErrorFile(QProcess::nullDevice());
}
#endif

// How long a program that answers only on the command line may take; the
// game itself never ends on its own.
constexpr int AnswerMs = 10000;
constexpr int StillRunningMs = 3000;

} // namespace

// The real program, started as a terminal would start it.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void endsWithoutStreams_data();
    void endsWithoutStreams();
    void startsTheGame_data();
    void startsTheGame();

private:
    // No display of any kind: a program that tried to open a window could
    // not, and Qt would abort it.
    static QProcessEnvironment withoutDisplay();
    // The program as built, or through the emulator in a cross build.
    static void start(QProcess &game, const QStringList &arguments);
};

void TestCommandLine::start(QProcess &game, const QStringList &arguments)
{
    QStringList command = QProcess::splitCommand(QStringLiteral(GAME_LAUNCHER));
    command << QStringLiteral(GAME_PATH) << arguments;
    game.start(command.takeFirst(), command);
}

QProcessEnvironment TestCommandLine::withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    return environment;
}

void TestCommandLine::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");  // an offscreen one the program could open
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // patterns; empty: nothing at all
    QTest::addColumn<QString>("err");

    const QString version =
        QStringLiteral("^Kriechderby %1%2$").arg(QRegularExpression::escape(KRIECHDERBY_VERSION), LineEnd);
    const QString usage = QStringLiteral("^Usage: \\S*%1 \\[options\\]%2[\\s\\S]*-v, --version").arg(ProgramFile, LineEnd);
    QTest::newRow("--version") << QStringList{"--version"} << false << 0 << version << QString();
    QTest::newRow("-v") << QStringList{"-v"} << false << 0 << version << QString();
    QTest::newRow("--help") << QStringList{"--help"} << false << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{"-h"} << false << 0 << usage << QString();
    QTest::newRow("--version behind a Qt option") << QStringList{"-platform", "offscreen", "--version"} << false << 0
                                                  << version << QString();
    QTest::newRow("--help-all lists Qt's own options")
        << QStringList{"--help-all"} << true << 0 << QStringLiteral("-v, --version[\\s\\S]*--platform <") << QString();

    const QString unknown = QStringLiteral("Unknown option '%1'");
    QTest::newRow("unknown long option") << QStringList{"--no-such-option"} << true << 1 << QString()
                                         << unknown.arg("no-such-option");
    QTest::newRow("unknown short option") << QStringList{"-x"} << true << 1 << QString() << unknown.arg("x");
    QTest::newRow("unknown option beside a good one")
        << QStringList{"-style", "Fusion", "--fast"} << true << 1 << QString() << unknown.arg("fast");
#if !defined(Q_OS_WIN) && !defined(Q_OS_DARWIN)
    // One line that says what is missing, not Qt's advice to reinstall.
    QTest::newRow("no display") << QStringList{} << false << 1 << QString()
                                << QStringLiteral("^kriechderby: the game needs a desktop session[^\\n]*\\n$");
#endif
    QTest::newRow("an argument the game does not take")
        << QStringList{"race.txt"} << true << 1 << QString() << QStringLiteral("unexpected argument 'race.txt'");
}

// Each of these ends the program on its own, before any window: with a
// display the game would run on, without one it could not have started.
void TestCommandLine::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess game;
    QProcessEnvironment environment = withoutDisplay();
    if (display)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    game.setProcessEnvironment(environment);
    start(game, arguments);
    QVERIFY2(game.waitForStarted(AnswerMs), qPrintable(game.errorString()));
    if (!game.waitForFinished(AnswerMs)) {
        game.kill();
        game.waitForFinished(AnswerMs);
        QFAIL("the program did not end: it went on as the game");
    }
    const QString stdOut = QString::fromLocal8Bit(game.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(game.readAllStandardError());
    const QString seen = QStringLiteral("stdout: %1\nstderr: %2").arg(stdOut, stdErr);
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QVERIFY2(game.exitCode() == status, qPrintable(QStringLiteral("exit %1; %2").arg(game.exitCode()).arg(seen)));
    if (out.isEmpty())
        QVERIFY2(stdOut.isEmpty(), qPrintable(seen));
    else
        QVERIFY2(stdOut.contains(QRegularExpression(out)), qPrintable(seen));
    if (!err.isEmpty())
        QVERIFY2(stdErr.contains(QRegularExpression(err)), qPrintable(seen));
}

void TestCommandLine::endsWithoutStreams_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("--help") << QStringList{"--help"} << 0;
    QTest::newRow("--version") << QStringList{"--version"} << 0;
    QTest::newRow("--help-all") << QStringList{"--help-all"} << 0;
    QTest::newRow("unknown option") << QStringList{"--no-such-option"} << 1;
    QTest::newRow("an argument the game does not take") << QStringList{"race.txt"} << 1;
}

// Started with nowhere to write, as from a desktop's file manager, the
// program still ends at once with its status: an answer that waited for
// someone to read it would hold up whatever started the program.
void TestCommandLine::endsWithoutStreams()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QProcess game;
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    game.setProcessEnvironment(environment);
    withoutStreams(game);
    start(game, arguments);
    QVERIFY2(game.waitForStarted(AnswerMs), qPrintable(game.errorString()));
    if (!game.waitForFinished(AnswerMs)) {
        game.kill();
        game.waitForFinished(AnswerMs);
        QFAIL("the program did not end: it waited for someone");
    }
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), status);
}

void TestCommandLine::startsTheGame_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");  // an offscreen one named by the environment, not by -platform
    QTest::newRow("no arguments, as the launcher starts it") << QStringList{} << true;
    QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << false;
    QTest::newRow("--platform and -style") << QStringList{"--platform", "offscreen", "-style", "Fusion"} << false;
    QTest::newRow("-reverse") << QStringList{"-platform", "offscreen", "-reverse"} << false;
}

// Qt's own options are taken by Qt, not rejected: with no display but the one
// -platform names, the game starts and runs until it is ended.
void TestCommandLine::startsTheGame()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QProcess game;
    QProcessEnvironment environment = withoutDisplay();
    if (display)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    game.setProcessEnvironment(environment);
    start(game, arguments);
    QVERIFY2(game.waitForStarted(AnswerMs), qPrintable(game.errorString()));
    const bool ended = game.waitForFinished(StillRunningMs);
    const QString seen = QString::fromLocal8Bit(game.readAllStandardError());
    if (!ended) {
        game.kill();
        game.waitForFinished(AnswerMs);
    }
    QVERIFY2(!ended, qPrintable(QStringLiteral("ended with %1: %2").arg(game.exitCode()).arg(seen)));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
