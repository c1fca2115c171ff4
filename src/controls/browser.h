#pragma once

class QDialog;
class QString;
class QWidget;

// What a window does differently when the program runs as a web page, each
// in one place. On the desktop every function does exactly what the program
// did before there was a browser build.
namespace browser {

// Shows a top-level window at its own size. In a browser, a plain show()
// fills the whole page with the window, without its frame; there it is shown
// as a normal window, centred on the page once its frame is known.
void showWindow(QWidget *window);

// Shows a modal dialog, which is deleted once it is answered. On the
// desktop it is asked with exec(); a browser's event loop cannot wait
// inside a handler, so there it is opened and the handler returns at once.
// Callers therefore do nothing after it that the answer must come first for.
void ask(QDialog *dialog);

// Makes the font the windows are measured for available where the system
// offers none: in a browser, the one the page hands the program.
void addClassicFont();

// Tells the page around the program when the application is about to quit,
// so that it can say the game has ended instead of going blank. A browser
// never returns from main(), so nothing after the event loop would run.
void tellPageOnQuit();

// Hands a text that is announced to assistive technology to the page's live
// region as well: a browser's screen reader hears of Qt's announcements only
// there. Nothing on the desktop, where the announcement itself reaches it.
void announce(const QString &text);

} // namespace browser
