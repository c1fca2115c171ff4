// Preloaded into an unchanged Qt program (LD_PRELOAD) to time its start-up
// from outside: the game's own binary, command line included, and the
// benchmark's bare window alike. At the first top-level window that becomes
// exposed it lets the window handle that expose, which paints every widget
// and flushes the backing store, then prints "first_picture_ns" (monotonic
// clock), "cpu_ns" (the process's CPU time) and "hwm_kb" (its peak resident
// memory so far) on standard output and ends the process without tearing
// anything down.

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace {

// VmHWM from /proc/self/status; -1 where there is none.
long long peakKb()
{
    long long result = -1;
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "VmHWM: %lld kB", &result) == 1)
                break;
        }
        std::fclose(status);
    }
    return result;
}

long long clockNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

class FirstPicture : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() != QEvent::Expose || !receiver->isWindowType())
            return false;
        const auto *window = static_cast<QWindow *>(receiver);
        if (!window->isTopLevel() || !window->isExposed())
            return false;
        // Handled here rather than after the filter returns: nothing of the
        // program runs after the first picture, which keeps a program that
        // ends itself at its first paint (the benchmark's windows) from
        // ending before this is printed.
        receiver->event(event);
        const long long at = clockNs(CLOCK_MONOTONIC);
        const long long cpu = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        char text[128];
        const int length =
            std::snprintf(text, sizeof text, "first_picture_ns %lld\ncpu_ns %lld\nhwm_kb %lld\n", at, cpu, peakKb());
        if (write(STDOUT_FILENO, text, static_cast<size_t>(length)) != length)
            _exit(3);
        _exit(0);
    }
};

// Qt calls this from every application object's constructor; a core
// application made only to answer the command line never shows a window.
void watch()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new FirstPicture(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)
