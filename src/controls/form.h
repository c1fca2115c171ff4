#pragma once

#include <QRect>
#include <QStringList>

#include <functional>

class QColor;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

// A window laid out in fixed pixels, as both of the game's windows are: the
// window itself, and its parts, each named so that it can be found again by
// that name.
namespace form {

// Places a top-level window in the middle of the primary screen's free area.
void centreOnDesktop(QWidget *window);

// Shows a plain top-level widget to assistive technology as the window it is,
// named by its title. Qt presents such a widget as a mere area of a window,
// which a screen reader does not announce when it becomes active.
void presentAsWindow(QWidget *window);

// Each time the window is shown, asks the desktop once more to activate it
// when its first frame is on the screen, unless it is active by then. On
// Wayland, Qt asks for the activation before the window has a frame, and
// KWin 6 passes over a request for a window it does not show yet; at its
// "Extreme" focus-stealing prevention it activates no new window by itself
// either, so the window would open behind the one the keys go to.
void activateOnceShown(QWidget *window);

// What a font database holds of a family, by name.
enum class FamilyKind {
    Missing,
    // Drawn only at the sizes its bitmaps come in: asked for another size,
    // it gives the nearest it has.
    BitmapOnly,
    Scalable,
};
using FamilyLookup = std::function<FamilyKind(const QString &family)>;

// The classic small UI font's families, first choice first: the classic face
// and its metric-compatible stand-ins, those of them that are installed and
// scalable. Empty when none is, and the window keeps its own font family.
QStringList classicFontFamilies(const FamilyLookup &lookup);

// The classic small UI font at exactly this size, as the application's font
// database offers it.
void useClassicFont(QWidget *window, int pixelSize);

// Fills the widget with the colour; its children show it where they do not
// paint a background of their own.
void paintBackground(QWidget *widget, const QColor &colour);

// Dark text, whatever the desktop's theme, on every label and group box of a
// window whose light surface is its own: on that surface, or on a label's own
// fill. Buttons and fields paint their own ground in the theme's colours and
// keep its text colours.
void darkTextOn(QWidget *window, const QColor &surface);

// One line, as wide as its text.
QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y);

// A fixed box in a colour of its own whose text is centred at the top.
QLabel *resultBox(QWidget *parent, const char *name, const QRect &geometry, const QColor &colour);
// The same look for a label of another class; returns it.
QLabel *resultBox(QLabel *label, const char *name, const QRect &geometry, const QColor &colour);

// Return and Enter press it as Space does.
QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QRect &geometry);

QLineEdit *field(QWidget *parent, const char *name, const QRect &geometry);

} // namespace form
