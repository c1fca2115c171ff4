#include "controls/form.h"

#include "controls/pushbutton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFont>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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

class ActivationOnceShown : public QObject
{
public:
    explicit ActivationOnceShown(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            // The platform window exists from the first showing on; a window
            // shown again gets a new surface, which has no frame yet either.
            if (QWindow *handle = m_window->windowHandle()) {
                handle->installEventFilter(this);
                m_awaitingFrame = true;
            }
        } else if (m_awaitingFrame && watched == m_window->windowHandle() && event->type() == QEvent::Expose
                   && m_window->windowHandle()->isExposed()) {
            m_awaitingFrame = false;
            // Queued: the window paints its first frame for this very event.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_window->isVisible() && !m_window->isActiveWindow())
                        m_window->activateWindow();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_awaitingFrame = false;
};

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
    // With an assistive technology listening, Qt may have made the widget's
    // interface already, while it was being built, and keeps it: the next
    // question about the widget makes it anew.
    if (QAccessible::isActive()) {
        QAccessibleInterface *made = QAccessible::queryAccessibleInterface(window);
        if (made && made->role() != QAccessible::Window)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void centreOnDesktop(QWidget *window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

QStringList classicFontFamilies(const FamilyLookup &lookup)
{
    // The classic face is a bitmap in fixed sizes where it comes from, and
    // one that is asked for a size it lacks comes out at the nearest it has:
    // Wine's, asked for 11 px, at 13, which no caption is measured for. Its
    // scalable form has a name of its own on Windows, and the stand-ins after
    // it keep its widths. Families that are not installed are left out
    // before Qt sees the list: it would look up substitutes for each of them
    // on every size it loads, only to go on to the next family, which is
    // where it ends up anyway.
    QStringList families;
    for (const char *family : {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial", "DejaVu Sans"}) {
        if (lookup(QLatin1String(family)) == FamilyKind::Scalable)
            families.append(QLatin1String(family));
    }
    return families;
}

void useClassicFont(QWidget *window, int pixelSize)
{
    const QStringList installed = QFontDatabase::families();
    const auto lookup = [&installed](const QString &family) {
        if (!installed.contains(family, Qt::CaseInsensitive))
            return FamilyKind::Missing;
        return QFontDatabase::isScalable(family) ? FamilyKind::Scalable : FamilyKind::BitmapOnly;
    };
    QFont font = window->font();
    const QStringList families = classicFontFamilies(lookup);
    if (!families.isEmpty())
        font.setFamilies(families);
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

void activateOnceShown(QWidget *window)
{
    // Elsewhere a desktop activates a window as it maps it, and a second
    // request would only be noise.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        new ActivationOnceShown(window);
}

} // namespace form
