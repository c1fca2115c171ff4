// A long session as a player plays it: race after race, each followed by a
// look at the help window, in the real windows on whatever platform Qt is
// given (make soak runs it on Xvfb). It reads its own resident memory as it
// goes and fails when that keeps growing once the session has warmed up.

#include "app/application.h"
#include "help/Unit2.h"
#include "procstatus/procstatus.h"
#include "race/Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <malloc.h>

#include <cstdio>

namespace {

// How much the resident memory may grow between the end of the warm-up and
// the last race. A session that holds nothing per race still moves: the
// kernel counts whole 4 kB pages, and malloc extends its heap by 128 kB at a
// time (M_TOP_PAD) and gives the top back only once 128 kB of it are free
// (M_TRIM_THRESHOLD), so one step up can come from a few bytes more at the
// wrong moment. Two such steps are allowed outright. On top
// of that 2 kB per race, four times the 0.5 kB per race measured over the
// first 200 races, which leaves room for another X server or other fonts.
// That growth slows down to about 90 bytes per race by race 500: a signal
// connection Qt makes each time a window is activated stays allocated, and
// malloc holds on to some of what it is given back.
// What a real fault looks like: a stake field that left its pixmaps in the
// style's cache each time help opened and closed grew by 18 kB per race,
// 3.2 MB over 180 races against a bound of 616 kB.
constexpr long SlackKb = 256;
constexpr long PerRaceKb = 2;

// A waited-for window state shows within milliseconds; this only turns a
// session that is stuck into a failure instead of a hang.
constexpr int WaitMs = 10000;

long residentKb()
{
    return long(procstatus::self().residentKb);
}

// What the program holds on the heap, as opposed to what the allocator keeps
// for it: the two tell a leak or a growing cache from memory malloc has not
// handed back.
long heapInUseKb()
{
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

bool fail(const char *what)
{
    std::fprintf(stderr, "soak: %s\n", what);
    return false;
}

// One race from "Start" to the result, then "Hilfe" and closing help. The
// ticks are called straight away instead of every 50 ms, but the event loop
// runs between them, so each step is painted and flushed to the display as
// in a real race.
bool playRace(TForm1 &race, TForm2 &help, bool withHelp)
{
    QTest::mouseClick(race.Button1, Qt::LeftButton);
    if (!race.Timer1->isActive())
        return fail("\"Start\" did not start a race");
    // About two hundred ticks make a race, reruns of tied races included;
    // the bound only stops a race that never ends.
    for (int ticks = 0; race.Timer1->isActive(); ++ticks) {
        if (ticks > 20000)
            return fail("the race did not end");
        race.Timer1Timer();
        QCoreApplication::processEvents();
    }
    if (!race.Ausgabe->text().contains(QStringLiteral("hat gewonnen.")))
        return fail("the race ended without a winner on the message line");
    if (!withHelp)
        return true;

    QTest::mouseClick(race.Button8, Qt::LeftButton);
    if (!QTest::qWaitForWindowExposed(&help, WaitMs))
        return fail("\"Hilfe\" did not show the help window");
    if (race.isEnabled())
        return fail("the race window took input while help was open");
    help.close();
    if (!QTest::qWaitFor([&] { return !help.isVisible() && race.isEnabled() && QApplication::activeWindow() == &race; },
                         WaitMs))
        return fail("closing help did not give the race window back");
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays many races and watches the resident memory."));
    parser.addHelpOption();
    const QCommandLineOption racesOption(QStringLiteral("races"), QStringLiteral("Races to play."),
                                         QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption warmUpOption(QStringLiteral("warm-up"),
                                          QStringLiteral("Races played before the memory is taken as settled."),
                                          QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption noHelpOption(QStringLiteral("no-help"),
                                          QStringLiteral("Races only, without opening help after each."));
    const QCommandLineOption reportOption(QStringLiteral("report-every"),
                                          QStringLiteral("Print the memory after every n races (0: never)."),
                                          QStringLiteral("n"), QStringLiteral("25"));
    parser.addOptions({racesOption, warmUpOption, noHelpOption, reportOption});
    parser.process(app);
    const int races = parser.value(racesOption).toInt();
    const int warmUp = parser.value(warmUpOption).toInt();
    const int reportEvery = parser.value(reportOption).toInt();
    const bool withHelp = !parser.isSet(noHelpOption);
    if (races <= warmUp || warmUp < 1) {
        std::fprintf(stderr, "soak: need at least one warm-up race and more races than that\n");
        return 2;
    }

    TForm1 Form1;
    TForm2 Form2(&Form1);
    Form1.setHelpWindow(&Form2);
    Form1.show();
    if (!QTest::qWaitForWindowExposed(&Form1, WaitMs)) {
        fail("the race window was not shown");
        return 1;
    }

    // Qt reaches the accessibility bus only once the event loop runs; a run
    // that asked for accessibility must measure with it.
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")
        && !QTest::qWaitFor(&QAccessible::isActive, WaitMs)) {
        fail("accessibility was asked for but did not come on (is there a session bus?)");
        return 1;
    }

    std::printf("soak: %d races (%d to warm up) on %s, %s, accessibility %s\n", races, warmUp,
                qPrintable(QGuiApplication::platformName()),
                withHelp ? "help opened and closed after each" : "without help", QAccessible::isActive() ? "on" : "off");
    QElapsedTimer clock;
    clock.start();
    long settledKb = 0;
    long settledHeapKb = 0;
    for (int race = 1; race <= races; ++race) {
        if (!playRace(Form1, Form2, withHelp)) {
            std::fprintf(stderr, "soak: failed in race %d\n", race);
            return 1;
        }
        if (race == warmUp) {
            settledKb = residentKb();
            settledHeapKb = heapInUseKb();
            if (settledKb < 0) {
                fail("cannot read VmRSS from /proc/self/status");
                return 1;
            }
        }
        if (reportEvery > 0 && race % reportEvery == 0)
            std::printf("soak: race %4d: RSS %6ld kB, heap in use %6ld kB\n", race, residentKb(), heapInUseKb());
        std::fflush(stdout);
    }
    const long endKb = residentKb();
    const long endHeapKb = heapInUseKb();
    const int measured = races - warmUp;
    const double perRace = double(endKb - settledKb) / measured;
    std::printf("soak: RSS after warm-up (race %d): %ld kB\n", warmUp, settledKb);
    std::printf("soak: RSS at the end (race %d): %ld kB\n", races, endKb);
    std::printf("soak: growth over %d races: %ld kB, %.2f kB per race\n", measured, endKb - settledKb, perRace);
    std::printf("soak: heap in use: %ld kB after warm-up, %ld kB at the end, %.2f kB per race\n", settledHeapKb,
                endHeapKb, double(endHeapKb - settledHeapKb) / measured);
    const long boundKb = SlackKb + PerRaceKb * measured;
    std::printf("soak: bound: %ld kB of growth (%ld kB + %ld kB per race)\n", boundKb, SlackKb, PerRaceKb);
    std::printf("soak: %.1f s\n", clock.elapsed() / 1000.0);

    std::fflush(stdout);
    Form1.close();
    if (endKb - settledKb > boundKb) {
        std::fprintf(stderr, "soak: FAIL: the resident memory grew by %ld kB after the warm-up, more than %ld kB\n",
                     endKb - settledKb, boundKb);
        return 1;
    }
    std::printf("soak: PASS\n");
    return 0;
}
