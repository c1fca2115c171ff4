#include "controls/radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
{
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        m_group->addButton(button, i);
        m_items.append(button);
    }
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit itemIndexChanged(id);
    });
}

int RadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    if (index == itemIndex())
        return;
    if (auto *button = item(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its last item.
    m_group->setExclusive(false);
    m_group->checkedButton()->setChecked(false);
    m_group->setExclusive(true);
    emit itemIndexChanged(-1);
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
