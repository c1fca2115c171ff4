#include "controls/messageline.h"

#include "controls/browser.h"

#include <QAccessible>
#include <QEvent>
#include <QTimer>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleWidget>
#endif

#include <functional>

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

void say(QObject *from, const QString &text)
{
    QAccessibleAnnouncementEvent event(from, text);
    QAccessible::updateAccessibility(&event);
    browser::announce(text);
}

#else

class AccessibleMessageLine : public QAccessibleWidget
{
public:
    explicit AccessibleMessageLine(MessageLine *line)
        : QAccessibleWidget(line, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const MessageLine *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *messageLineInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("MessageLine") && object && object->isWidgetType())
        return new AccessibleMessageLine(static_cast<MessageLine *>(object));
    return nullptr;
}

#endif

// Does something once, the first time its window becomes active.
class OnFirstActivation : public QObject
{
public:
    OnFirstActivation(QWidget *window, std::function<void()> action)
        : QObject(window)
        , m_action(std::move(action))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            watched->removeEventFilter(this);
            // Activation hands the focus to the window's first control right
            // after this event; the action comes behind that.
            QTimer::singleShot(0, this, m_action);
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

MessageLine::MessageLine(QWidget *parent)
    : QLabel(parent)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    static const bool installed = (QAccessible::installFactory(messageLineInterface), true);
    Q_UNUSED(installed);
#endif
}

void MessageLine::showMessage(const QString &text)
{
    setText(text);
    if (!text.isEmpty())
        announce();
}

void MessageLine::announce()
{
    if (!isVisible())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    say(this, text());
#else
    QAccessibleEvent event(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
#endif
}

void announceWhenActive(QWidget *window, const QString &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    new OnFirstActivation(window, [window, text] { say(window, text); });
#else
    // A line of no size, there for assistive technology only. It stays
    // hidden when the window opens, so that it appears once, when it is due:
    // a notification that appears is what gets said.
    auto *line = new MessageLine(window);
    line->setObjectName(QStringLiteral("announcement"));
    line->setGeometry(0, 0, 0, 0);
    line->setText(text);
    line->hide();
    new OnFirstActivation(window, [line] { line->show(); });
#endif
}
