#include "help/Unit2.h"
#include "race/Unit1.h"
#include "app/application.h"
#include "app/commandline.h"

#include <QApplication>

#ifdef KRIECHDERBY_SEED_FROM_ENVIRONMENT
#include <cstdlib>
#endif

int main(int argc, char *argv[])
{
    nameApplication();
    if (const auto status = commandline::answerWithoutDisplay(argc, argv))
        return *status;
    // Takes out Qt's own options, such as -platform and -style.
    QApplication app(argc, argv);
    setUpApplication();
    if (const auto status = commandline::rejectLeftovers(app))
        return *status;

    TForm1 Form1;
#ifdef KRIECHDERBY_SEED_FROM_ENVIRONMENT
    // Only in a test build of the program: a test that drives it from outside
    // needs races it knows beforehand. The game itself seeds from the clock.
    if (const char *seed = std::getenv("KRIECHDERBY_MOVE_SEED"))
        MoveSeed = static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10));
#endif
    TForm2 Form2(&Form1);
    Form1.setHelpWindow(&Form2);
    Form1.show();
    return QApplication::exec();
}
