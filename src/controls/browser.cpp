#include "controls/browser.h"

#include "controls/form.h"

#include <QDialog>
#include <QWidget>

#ifdef Q_OS_WASM
#include <QCoreApplication>
#include <QFontDatabase>

#include <emscripten/val.h>
#endif

namespace browser {

void showWindow(QWidget *window)
{
#ifdef Q_OS_WASM
    window->showNormal();
    form::centreOnDesktop(window);
#else
    window->show();
#endif
}

void ask(QDialog *dialog)
{
#ifdef Q_OS_WASM
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
#else
    dialog->exec();
    delete dialog;
#endif
}

void addClassicFont()
{
#ifdef Q_OS_WASM
    // The page downloads it once for its own text and hands the same bytes
    // to the module's file system before the program starts
    // (packaging/web/page.js): compiled in, it would be downloaded twice.
    QFontDatabase::addApplicationFont(QStringLiteral("/fonts/LiberationSans-Regular.ttf"));
#endif
}

void tellPageOnQuit()
{
#ifdef Q_OS_WASM
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        using emscripten::val;
        val::global("window").call<bool>("dispatchEvent", val::global("Event").new_(std::string("applicationquit")));
    });
#endif
}

} // namespace browser
