#include "controls/messageline.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QTimer>

namespace {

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

// Announces its line the first time its window becomes active.
class AnnounceOnActivation : public QObject
{
public:
    AnnounceOnActivation(QWidget *window, MessageLine *line)
        : QObject(window)
        , m_line(line)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            watched->removeEventFilter(this);
            // Activation hands the focus to the window's first control right
            // after this event; the line appears behind that.
            QTimer::singleShot(0, m_line, &QWidget::show);
        }
        return false;
    }

private:
    MessageLine *m_line;
};

} // namespace

MessageLine::MessageLine(QWidget *parent)
    : QLabel(parent)
{
    static const bool installed = (QAccessible::installFactory(messageLineInterface), true);
    Q_UNUSED(installed);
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
    QAccessibleEvent event(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}

void announceWhenActive(QWidget *window, const QString &text)
{
    // A line of no size, there for assistive technology only. It stays
    // hidden when the window opens, so that it appears once, when it is due.
    auto *line = new MessageLine(window);
    line->setObjectName(QStringLiteral("announcement"));
    line->setGeometry(0, 0, 0, 0);
    line->setText(text);
    line->hide();
    new AnnounceOnActivation(window, line);
}
