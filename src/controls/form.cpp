#include "controls/form.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace {

// Return and Enter press a focused push button as Space does. QPushButton
// does that only for a dialog's auto-default buttons, and making these
// auto-default would also change how they are drawn while focused.
class ReturnPresses : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Space clicks once however long it is held; so does this.
        if (!key->isAutoRepeat())
            static_cast<QPushButton *>(watched)->click();
        return true;
    }
};

} // namespace

namespace form {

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
    // A desktop theme picks its text colour for its own backgrounds; a dark
    // one gives light text, which cannot be read on these light colours. The
    // text is dark in every colour group, also in a window disabled behind
    // another: greyed there by taking on a deep shade of the surface, not the
    // theme's light grey.
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colour.darker(300));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(QLatin1String(name));
    result->move(x, y);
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
    result->installEventFilter(new ReturnPresses(result));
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
