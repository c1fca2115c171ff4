#include "freshprocess.h"

#include "app/application.h"
#include "procstatus/procstatus.h"
#include "race/Unit1.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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

bool waitForExposure(QWidget &window)
{
    const QDeadlineTimer deadline(5000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    return true;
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

    void watch(QWidget *window) { m_window = window; }
    bool done() const { return m_doneNs != 0; }
    std::int64_t doneNs() const { return m_doneNs; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_painted && receiver == m_window && event->type() == QEvent::Paint) {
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

    QWidget *m_window = nullptr;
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
    app.watch(window.get());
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

int runRace(int argc, char **argv, int limitMs)
{
    QApplication app(argc, argv);
    setUpApplication();
    TForm1 form;
    form.show();
    if (!waitForExposure(form))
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
    window->show();
    if (!waitForExposure(*window))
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
    if (is(RunRace))
        return runRace(argc, argv, ms);
    if (is(IdleBare))
        return idleBare(argc, argv, ms);
    return std::nullopt;
}

std::optional<Values> spawnSelf(const std::vector<std::string> &args, std::int64_t &spawnedAtNs)
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return std::nullopt;
    std::vector<char *> argv{self};
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);

    pid_t pid = 0;
    spawnedAtNs = monotonicNs();
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return std::nullopt;
    }

    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            output.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;

    Values values;
    char key[64];
    double value = 0;
    for (const char *line = output.c_str(); *line;) {
        if (std::sscanf(line, "%63s %lf", key, &value) == 2)
            values[key] = value;
        const char *next = std::strchr(line, '\n');
        if (!next)
            break;
        line = next + 1;
    }
    return values;
}

} // namespace fresh
