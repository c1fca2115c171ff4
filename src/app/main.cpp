#include "help/Unit2.h"
#include "race/Unit1.h"
#include "app/application.h"
#include "app/commandline.h"
#include "app/exitdeadline.h"
#include "controls/browser.h"

#include <QApplication>

#include <chrono>
#include <optional>

#ifdef KRIECHDERBY_SEED_FROM_ENVIRONMENT
#include <cstdlib>
#endif

int main(int argc, char *argv[])
{
    nameApplication();
    // Started from the launcher, the game gets no arguments and answers nothing.
    if (argc > 1)
        commandline::answerOnConsole();
    if (const auto status = commandline::answerWithoutDisplay(argc, argv))
        return *status;
    if (const auto status = commandline::refuseWithoutDisplay(argc, argv))
        return *status;
    // Declared before the application object, so that it goes after it: the
    // deadline set once the event loop has returned covers the windows and
    // the application object going, and nothing after.
    std::optional<ExitDeadline> teardown;
    // Takes out Qt's own options, such as -platform and -style.
    QApplication app(argc, argv);
    setUpApplication();
    browser::addClassicFont();
    browser::tellPageOnQuit();
    if (const auto status = commandline::rejectLeftovers(app))
        return *status;

    TForm1 Form1;
#ifdef KRIECHDERBY_SEED_FROM_ENVIRONMENT
    // Only in a test build of the program: a test that drives it from outside
    // needs races it knows beforehand. The game itself seeds from the clock.
    if (const char *seed = std::getenv("KRIECHDERBY_MOVE_SEED"))
        MoveSeed = static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10));
#endif
    // Built on the first "Hilfe" rather than here: most of its cost is
    // fitting its notes to their boxes, which would delay the race window's
    // first picture. Once made it stays for the run, closed only to hidden,
    // and goes before the race window it hands input back to.
    std::optional<TForm2> Form2;
    Form1.setHelpMaker([&Form1, &Form2]() -> QWidget * { return &Form2.emplace(&Form1); });
    browser::showWindow(&Form1);
    const int status = QApplication::exec();
    // Ending takes milliseconds; a busy machine is given far more than that.
    teardown.emplace(std::chrono::seconds(3), status);
    return status;
}
