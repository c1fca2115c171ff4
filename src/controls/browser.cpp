#include "controls/browser.h"

#include "controls/form.h"

#include <QDialog>
#include <QString>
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
    // A browser sends keys to the window whose canvas has the page's focus;
    // the window behind it, now blocked, would keep it and swallow Return.
    dialog->activateWindow();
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

void announce([[maybe_unused]] const QString &text)
{
#ifdef Q_OS_WASM
    // The page's region is emptied first, so that the same message twice in
    // a row is announced twice (packaging/web/index.html.in).
    using emscripten::val;
    val region = val::global("document").call<val>("getElementById", std::string("announcements"));
    if (region.isNull() || region.isUndefined())
        return;
    region.set("textContent", std::string());
    region.set("textContent", text.toStdString());
#endif
}

} // namespace browser
