#include "controls/form.h"

#include "controls/pushbutton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

namespace {

void darkText(QWidget *widget, const QColor &surface)
{
    // A desktop theme picks its text colour for its own backgrounds; a dark
    // one gives light text, which cannot be read on a light surface. The text
    // is dark in every colour group, also in a window disabled behind
    // another: greyed there by taking on a deep shade of the surface, not the
    // theme's light grey.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, surface.darker(300));
    widget->setPalette(palette);
}

// Marks the widgets that windowInterface speaks for.
constexpr char PresentedAsWindow[] = "presentedAsWindow";

QAccessibleInterface *windowInterface(const QString &className, QObject *object)
{
    // Asked once for each class the object derives from, most derived first:
    // answering only for the object's own class leaves its bases to Qt.
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !widget->property(PresentedAsWindow).toBool()
        || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

namespace form {

void presentAsWindow(QWidget *window)
{
    static const bool installed = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(PresentedAsWindow, true);
}

void centreOnDesktop(QWidget *window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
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
    font.setPixelSize(pixelSize);
    window->setFont(font);
}

void paintBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void darkTextOn(QWidget *window, const QColor &surface)
{
    for (QLabel *text : window->findChildren<QLabel *>())
        darkText(text, text->autoFillBackground() ? text->palette().color(QPalette::Window) : surface);
    for (QGroupBox *group : window->findChildren<QGroupBox *>())
        darkText(group, surface);
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(QLatin1String(name));
    result->move(x, y);
    result->adjustSize();
    return result;
}

QLabel *resultBox(QWidget *parent, const char *name, const QRect &geometry, const QColor &colour)
{
    return resultBox(new QLabel(parent), name, geometry, colour);
}

QLabel *resultBox(QLabel *label, const char *name, const QRect &geometry, const QColor &colour)
{
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    paintBackground(label, colour);
    return label;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *result = new PushButton(caption, parent);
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
