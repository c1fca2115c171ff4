#pragma once

#include <QGroupBox>
#include <QList>

class QButtonGroup;
class QRadioButton;

// A framed group of radio items addressed by index, -1 meaning no selection.
// The keyboard treats it as one control: Tab stops only on the selected item
// (the first while none is), and the arrow keys move the selection around the
// group, wrapping at its ends.
class RadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    RadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);

    int itemIndex() const;
    // Any index outside the items clears the selection.
    void setItemIndex(int index);
    QRadioButton *item(int index) const { return m_items.value(index); }
    int count() const { return static_cast<int>(m_items.size()); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateTabStop();
    void moveSelection(QRadioButton *from, int direction);

    QButtonGroup *m_group;
    QList<QRadioButton *> m_items;
};
