#include "controls/radiogroup.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QRadioButton>

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
{
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        // Assistive tools address a control by the object names from its
        // window down (UI Automation's AutomationId): items without names
        // of their own would all share their group's.
        button->setObjectName(QStringLiteral("Item%1").arg(i + 1));
        m_group->addButton(button, i);
        m_items.append(button);
        button->installEventFilter(this);
    }
    connect(m_group, &QButtonGroup::idToggled, this, &RadioGroup::updateTabStop);
    updateTabStop();
}

int RadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    if (auto *button = item(index)) {
        button->setChecked(true);
        return;
    }
    QAbstractButton *checked = m_group->checkedButton();
    if (!checked)
        return;
    // An exclusive group refuses to uncheck its last item.
    m_group->setExclusive(false);
    checked->setChecked(false);
    m_group->setExclusive(true);
}

void RadioGroup::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    if (m_items.isEmpty())
        return;
    // Items share the height below the caption evenly, one column.
    const int top = fontMetrics().height() + 2;
    const int rowHeight = (height() - top - 2) / count();
    for (int i = 0; i < count(); ++i)
        m_items[i]->setGeometry(8, top + i * rowHeight, width() - 10, rowHeight);
}

// An item passes an arrow key on to the group when it has no neighbour in
// that direction: Up on the first item, Down on the last, Left and Right in
// the one column always. With a key that did nothing there the group would
// look broken, and the way back to the first item would take four presses.
void RadioGroup::keyPressEvent(QKeyEvent *event)
{
    auto *focused = qobject_cast<QRadioButton *>(focusWidget());
    if (!m_items.contains(focused) || !step(focused, event))
        QGroupBox::keyPressEvent(event);
}

bool RadioGroup::eventFilter(QObject *watched, QEvent *event)
{
    // Only the items are watched.
    auto *item = static_cast<QRadioButton *>(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
        // From any item but the selected one (none selected, or an item
        // pressed and let go beside it) Qt's arrows move only the focus;
        // here they move the selection from wherever the focus is. A filter
        // also sees the keys sent to a disabled item, which takes none.
        if (item->isEnabled() && !item->isChecked() && step(item, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::FocusOut:
        // The item that took focus made itself the only Tab stop, also one
        // that is not selected; once focus has left, Tab comes back to the
        // selection.
        updateTabStop();
        break;
    default:
        break;
    }
    return QGroupBox::eventFilter(watched, event);
}

// Every item stays in the window's focus chain, so that the group keeps its
// place there, but only one of them is a Tab stop. The others still take
// focus from a click.
void RadioGroup::updateTabStop()
{
    QRadioButton *stop = item(qMax(itemIndex(), 0));
    for (QRadioButton *button : std::as_const(m_items))
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool RadioGroup::step(QRadioButton *from, const QKeyEvent *key)
{
    int direction = 0;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        direction = -1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        direction = 1;
        break;
    default:
        return false;
    }
    const int next = (static_cast<int>(m_items.indexOf(from)) + direction + count()) % count();
    setItemIndex(next);
    m_items[next]->setFocus(direction < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}
