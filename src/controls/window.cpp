/*
 * Helpers for windows laid out by hand in pixels: two act on a whole window, the form functions
 * build or dress single controls. Whatever they create is owned by the parent passed in. Set the
 * window's font before creating labels, since these are sized once from the font they inherit.
 */
#include "controls/window.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

void centreOnDesktop(QWidget *window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // move() places the frame's corner, so the frame is centred, not just the client area.
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

void useClassicFont(QWidget *window, int pixelSize)
{
    QFont font = window->font();
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    // Pixels, unlike points, don't scale with the screen's DPI, so text keeps its proportion to
    // pixel geometry.
    font.setPixelSize(pixelSize);
    window->setFont(font);
}

namespace form {

void paintBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without this, a plain child widget would leave its parent's background showing.
    widget->setAutoFillBackground(true);
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(QLatin1String(name));
    result->move(x, y);
    // Fits the present text only; after a later setText() the caller must adjust again.
    result->adjustSize();
    return result;
}

QLabel *resultBox(QWidget *parent, const char *name, const QRect &geometry)
{
    return resultBox(new QLabel(parent), name, geometry);
}

QLabel *resultBox(QLabel *label, const char *name, const QRect &geometry)
{
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    paintBackground(label, Qt::yellow);
    return label;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *result = new QPushButton(caption, parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(geometry);
    return result;
}

QLineEdit *field(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *result = new QLineEdit(parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(geometry);
    return result;
}

} // namespace form
