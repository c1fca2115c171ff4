#pragma once

#include <QGroupBox>
#include <QList>

class QButtonGroup;
class QRadioButton;

// A framed group of radio items addressed by index, -1 meaning no selection.
// Qt's exclusive group already moves the selection to the neighbouring item
// with the arrow keys and makes an item that takes focus the group's only Tab
// stop. What it lacks: the arrows wrap round at the ends (and Left and Right
// step through the single column), and the Tab stop is the selection, the
// first item while there is none, not merely the item focused last.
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
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateTabStop();
    // Selects and focuses the item an arrow key points to from `from`, round
    // the ends; false for any other key.
    bool step(QRadioButton *from, const QKeyEvent *key);

    QButtonGroup *m_group;
    QList<QRadioButton *> m_items;
};
