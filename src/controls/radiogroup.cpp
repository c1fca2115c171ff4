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

bool RadioGroup::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QRadioButton *>(watched);
    if (!button || !m_items.contains(button))
        return QGroupBox::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            moveSelection(button, -1);
            return true;
        case Qt::Key_Down:
        case Qt::Key_Right:
            moveSelection(button, 1);
            return true;
        default:
            break;
        }
        break;
    case QEvent::FocusOut:
        // An item that takes focus makes itself the group's only tab stop,
        // also one that is not selected (a press dragged off it); once focus
        // has left, Tab must come back to the selection.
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

// Wrapping at the ends, as a desktop's own radio groups do: with the items in
// one column, a key that did nothing at the last item would look broken, and
// the way back to the first would take four presses.
void RadioGroup::moveSelection(QRadioButton *from, int direction)
{
    const int n = count();
    int next = static_cast<int>(m_items.indexOf(from));
    for (int tried = 0; tried < n; ++tried) {
        next = (next + direction + n) % n;
        QRadioButton *candidate = m_items[next];
        if (candidate == from)
            return;
        if (candidate->isEnabled() && !candidate->isHidden()) {
            setItemIndex(next);
            candidate->setFocus(direction < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return;
        }
    }
}
