#include "freshprocess.h"

#include "app/application.h"
#include "procstatus/procstatus.h"
#include "help/Unit2.h"
#include "race/Unit1.h"
#include "settledwindow.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QKeyEvent>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

namespace fresh {
namespace {

constexpr std::uint32_t RaceSeed = 20240601;

std::int64_t clockNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t cpuNs()
{
    return clockNs(CLOCK_PROCESS_CPUTIME_ID);
}

void print(const char *key, double value)
{
    std::printf("%s %.0f\n", key, value);
}

std::unique_ptr<QWidget> makeBareWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setFixedSize(744, 552);
    return window;
}

// Notes when the window's first paint is complete. A window is painted in one
// go while Qt handles an expose event or an update request: the window's own
// paint event comes first, then each child's, then the backing store is
// flushed, all nested inside that one outer event. So the moment the
// outermost event around the window's first paint event returns is the moment
// the whole first picture has been handed to the platform.
class FirstPaintApplication : public QApplication
{
public:
    using QApplication::QApplication;

    // The first paint event that one of these receives starts the picture
    // that is waited for.
    void watch(std::function<bool(const QObject *)> isWatched)
    {
        m_isWatched = std::move(isWatched);
        m_painted = false;
        m_doneNs = 0;
    }
    bool done() const { return m_doneNs != 0; }
    std::int64_t doneNs() const { return m_doneNs; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_painted && event->type() == QEvent::Paint && m_isWatched && m_isWatched(receiver)) {
            m_painted = true;
            if (m_depth == 0) {
                // A paint event sent on its own is followed by its children's
                // as separate events: the picture is complete once the event
                // loop is idle again.
                QTimer::singleShot(0, this, [this] { finish(); });
            } else {
                m_finishOnReturn = true;
            }
        }
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (m_finishOnReturn && m_depth == 0) {
            m_finishOnReturn = false;
            finish();
        }
        return result;
    }

private:
    void finish()
    {
        if (done())
            return;
        m_doneNs = monotonicNs();
        exit(0);
    }

    std::function<bool(const QObject *)> m_isWatched;
    int m_depth = 0;
    bool m_painted = false;
    bool m_finishOnReturn = false;
    std::int64_t m_doneNs = 0;
};

enum class StartupKind { Race, Bare, Label };

int startup(int argc, char **argv, StartupKind kind)
{
    FirstPaintApplication app(argc, argv);
    // The race window starts as in the game's main(); the bare window is the
    // plainest Qt program, without the game's names and icon.
    std::unique_ptr<QWidget> window;
    if (kind == StartupKind::Race) {
        setUpApplication();
        window = std::make_unique<TForm1>();
    } else {
        window = makeBareWindow();
        if (kind == StartupKind::Label)
            (new QLabel(QStringLiteral("Kriechderby"), window.get()))->move(32, 504);
    }
    app.watch([watched = window.get()](const QObject *receiver) { return receiver == watched; });
    window->show();
    // On some platforms show() paints before it returns; exit() would then
    // come too early to end an event loop.
    if (!app.done()) {
        QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(2); });
        if (QApplication::exec() != 0 || !app.done())
            return 2;
    }
    print("first_paint_ns", static_cast<double>(app.doneNs()));
    print("cpu_ns", static_cast<double>(cpuNs()));
    // Tearing down is no part of starting up, and would only slow the series.
    std::fflush(stdout);
    std::_Exit(0);
}

// Out of line and under its own name, so that callgrind can count just what
// runs inside it (--toggle-collect): the key, help built and shown, and its
// first picture.
[[gnu::noinline]] bool openHelpFirstTime(FirstPaintApplication &app, QWindow *raceWindow)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(raceWindow, &press);
    const std::int64_t giveUpNs = monotonicNs() + 10'000'000'000;
    while (!app.done() && monotonicNs() < giveUpNs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return app.done();
}

int helpFirstOpening(int argc, char **argv)
{
    FirstPaintApplication app(argc, argv);
    setUpApplication();
    // Made as the game's main() makes them.
    TForm1 race;
    std::optional<TForm2> help;
    race.setHelpMaker([&race, &help]() -> QWidget * { return &help.emplace(&race); });
    if (!showAndSettle(race))
        return 3;
    // F1 is a shortcut of the race window, which must be active to take it.
    race.activateWindow();
    if (!QTest::qWaitForWindowActive(&race))
        return 3;
    app.watch([&race](const QObject *receiver) {
        return receiver != &race && receiver->isWidgetType() && static_cast<const QWidget *>(receiver)->isWindow();
    });
    const std::int64_t cpu0 = cpuNs();
    const std::int64_t wall0 = monotonicNs();
    if (!openHelpFirstTime(app, race.windowHandle()) || !help)
        return 4;
    print("help_wall_ns", static_cast<double>(app.doneNs() - wall0));
    print("help_cpu_ns", static_cast<double>(cpuNs() - cpu0));
    std::fflush(stdout);
    std::_Exit(0);
}

int runRace(int argc, char **argv, int limitMs)
{
    QApplication app(argc, argv);
    setUpApplication();
    TForm1 form;
    if (!showAndSettle(form))
        return 3;
    MoveSeed = RaceSeed;

    int ticks = 0;
    std::int64_t lastTickNs = 0;
    // Connected after the window's own handler, so it sees each tick's result.
    QObject::connect(form.Timer1, &QTimer::timeout, &app, [&] {
        ++ticks;
        lastTickNs = monotonicNs();
        if (!form.Timer1->isActive())
            QCoreApplication::quit();
    });
    QTimer::singleShot(limitMs, &app, &QCoreApplication::quit);

    const std::int64_t cpu0 = cpuNs();
    const std::int64_t wall0 = monotonicNs();
    form.Button1Click();
    QApplication::exec();
    const std::int64_t wall1 = monotonicNs();
    const std::int64_t cpu1 = cpuNs();
    const procstatus::Memory memory = procstatus::self();

    print("ticks", ticks);
    print("finished", form.Timer1->isActive() ? 0 : 1);
    print("race_wall_ns", static_cast<double>(lastTickNs - wall0));
    print("wall_ns", static_cast<double>(wall1 - wall0));
    print("cpu_ns", static_cast<double>(cpu1 - cpu0));
    print("hwm_kb", static_cast<double>(memory.peakKb));
    print("rss_kb", static_cast<double>(memory.residentKb));
    return 0;
}

int idleBare(int argc, char **argv, int durationMs)
{
    QApplication app(argc, argv);
    const auto window = makeBareWindow();
    if (!showAndSettle(*window))
        return 3;
    QTimer::singleShot(durationMs, &app, &QCoreApplication::quit);

    const std::int64_t cpu0 = cpuNs();
    const std::int64_t wall0 = monotonicNs();
    QApplication::exec();
    const std::int64_t wall1 = monotonicNs();
    const std::int64_t cpu1 = cpuNs();
    const procstatus::Memory memory = procstatus::self();

    print("wall_ns", static_cast<double>(wall1 - wall0));
    print("cpu_ns", static_cast<double>(cpu1 - cpu0));
    print("hwm_kb", static_cast<double>(memory.peakKb));
    print("rss_kb", static_cast<double>(memory.residentKb));
    return 0;
}

} // namespace

std::int64_t monotonicNs()
{
    return clockNs(CLOCK_MONOTONIC);
}

std::optional<int> runChildMode(int argc, char **argv)
{
    if (argc < 2)
        return std::nullopt;
    const auto is = [&](const char *flag) { return std::strcmp(argv[1], flag) == 0; };
    const int ms = argc >= 3 ? std::atoi(argv[2]) : 0;
    if (is(StartupRace))
        return startup(argc, argv, StartupKind::Race);
    if (is(StartupBare))
        return startup(argc, argv, StartupKind::Bare);
    if (is(StartupLabel))
        return startup(argc, argv, StartupKind::Label);
    if (is(HelpFirstOpening))
        return helpFirstOpening(argc, argv);
    if (is(RunRace))
        return runRace(argc, argv, ms);
    if (is(IdleBare))
        return idleBare(argc, argv, ms);
    return std::nullopt;
}

QString selfPath()
{
    // No application object is left to ask for its file path by now.
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

std::optional<Values> spawnSelf(const QStringList &args, std::int64_t &spawnedAtNs)
{
    return spawn(selfPath(), args, QProcessEnvironment::systemEnvironment(), spawnedAtNs);
}

std::optional<Values> spawn(const QString &program, const QStringList &args, const QProcessEnvironment &environment,
                            std::int64_t &spawnedAtNs)
{
    QProcess child;
    // Only the figures come back, through a pipe; the child's messages go to
    // our standard error and it reads our standard input, with nothing of
    // QProcess's in between.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.setProgram(program);
    child.setArguments(args);
    child.setProcessEnvironment(environment);
    // A start-up is timed from here, so besides the new process's own start
    // it includes what start() does to create it: the pipe for the figures,
    // the argument list, the fork and the exec, as any launcher pays them.
    // The program is given by its full path, so nothing is looked up on the
    // PATH.
    spawnedAtNs = monotonicNs();
    child.start();
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;

    Values values;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        bool ok = false;
        const double value = words.value(1).toDouble(&ok);
        if (words.size() == 2 && ok)
            values[words[0].toStdString()] = value;
    }
    return values;
}

std::optional<double> instructions(const QString &program, const QStringList &args, const QStringList &options,
                                   const QProcessEnvironment &environment)
{
    QProcess valgrind;
    valgrind.setProcessEnvironment(environment);
    valgrind.setStandardOutputFile(QProcess::nullDevice());
    valgrind.start(QStringLiteral("valgrind"),
                   QStringList{QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=/dev/null")}
                       + options + QStringList{program} + args);
    if (!valgrind.waitForFinished(-1) || valgrind.exitStatus() != QProcess::NormalExit || valgrind.exitCode() != 0)
        return std::nullopt;
    const QRegularExpressionMatch found =
        QRegularExpression(QStringLiteral("Collected : (\\d+)")).match(QString::fromLocal8Bit(valgrind.readAllStandardError()));
    if (!found.hasMatch())
        return std::nullopt;
    return found.captured(1).toDouble();
}

} // namespace fresh
