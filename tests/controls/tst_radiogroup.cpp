/*
 * Drives a RadioGroup of five items with real key and mouse events and checks two things that can
 * differ: which item is selected and which widget has the focus. Before each test function and
 * data row, init() builds a fresh window with a button on either side of the group, and cleanup()
 * destroys it. The tests set a starting selection, send keys through press() and read the focus
 * back as a name from focusName(), which the data tables spell out.
 */
#include "controls/radiogroup.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <climits>
#include <memory>

// A group between two buttons, as it sits in a window's focus chain.
class TestRadioGroup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setItemIndex_data();
    void setItemIndex();
    void keys_data();
    void keys();
    void itemPressedOffReturnsTabToTheSelection();

private:
    void press(int key);
    QString focusName() const;

    // Owns the three widgets below as their parent. Their plain pointers dangle once cleanup() has
    // reset the window, until init() sets them again.
    std::unique_ptr<QWidget> m_window;
    QPushButton *m_before = nullptr;
    RadioGroup *m_group = nullptr;
    QPushButton *m_after = nullptr;
};

void TestRadioGroup::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(200, 220);
    // Tab order follows the order of creation, so the group must be made after this button and
    // before the other one.
    m_before = new QPushButton(QStringLiteral("vorher"), m_window.get());
    m_before->setObjectName(QStringLiteral("before"));
    m_before->setGeometry(10, 10, 80, 25);
    m_group = new RadioGroup(QStringLiteral("Gruppe"), {"A", "B", "C", "D", "E"}, m_window.get());
    m_group->setGeometry(10, 40, 105, 130);
    m_after = new QPushButton(QStringLiteral("nachher"), m_window.get());
    m_after->setObjectName(QStringLiteral("after"));
    m_after->setGeometry(10, 180, 80, 25);
    m_window->show();
    m_window->activateWindow();
    // Focus and key presses only work as the tests expect in an active window, and activation
    // arrives through the event loop, so it has to be waited for.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestRadioGroup::cleanup()
{
    m_window.reset();
}

// Shift+Tab arrives as Backtab with Shift held, as a keyboard sends it.
void TestRadioGroup::press(int key)
{
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
    // Sent to the window and not to a widget, so that the key reaches whatever has the focus at
    // that moment. A sequence such as Tab, Down, Tab thus follows the focus as it moves.
    QTest::keyClick(m_window->windowHandle(), Qt::Key(key), modifiers);
}

// Items are recognised by pointer and named by their index from 0; other widgets give their object
// name, which is why init() names both buttons.
QString TestRadioGroup::focusName() const
{
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("nothing");
    for (int i = 0; i < m_group->count(); ++i) {
        if (focus == m_group->item(i))
            return QStringLiteral("item %1").arg(i);
    }
    return focus->objectName();
}

void TestRadioGroup::setItemIndex_data()
{
    QTest::addColumn<int>("start");  // -1: none selected
    QTest::addColumn<int>("index");
    // What itemIndex() must return afterwards. With five items the valid indexes are 0 to 4; every
    // other value, however far out, must clear the selection and report -1.
    QTest::addColumn<int>("reported");
    QTest::newRow("select while none is") << -1 << 2 << 2;
    QTest::newRow("select another") << 1 << 3 << 3;
    QTest::newRow("select the selected again") << 3 << 3 << 3;
    QTest::newRow("select the last") << 0 << 4 << 4;
    QTest::newRow("clear with -1") << 2 << -1 << -1;
    QTest::newRow("clear with one past the last") << 2 << 5 << -1;
    QTest::newRow("clear with the lowest int") << 0 << INT_MIN << -1;
    QTest::newRow("clear while none is selected") << -1 << -1 << -1;
    QTest::newRow("one past the last while none is selected") << -1 << 5 << -1;
    QTest::newRow("far out while none is selected") << -1 << INT_MAX << -1;
}

void TestRadioGroup::setItemIndex()
{
    QFETCH(int, start);
    QFETCH(int, index);
    QFETCH(int, reported);
    m_group->setItemIndex(start);
    // Makes sure the row really begins in the state it names, before the call under test.
    QCOMPARE(m_group->itemIndex(), start);

    m_group->setItemIndex(index);
    QCOMPARE(m_group->itemIndex(), reported);
    // Exactly the reported item may be checked; for -1 no index matches, so all five must be
    // unchecked.
    for (int i = 0; i < m_group->count(); ++i)
        QCOMPARE(m_group->item(i)->isChecked(), i == reported);
    // Tab comes to the selection, or to the first item while there is none.
    m_before->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    // For a reported -1, qMax gives 0 and Tab must land on item 0. The check after it makes sure
    // that arriving there has not selected the item.
    QCOMPARE(focusName(), QStringLiteral("item %1").arg(qMax(reported, 0)));
    QCOMPARE(m_group->itemIndex(), reported);
}

void TestRadioGroup::keys_data()
{
    QTest::addColumn<int>("start");  // -1: none selected
    QTest::addColumn<QString>("from");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("focus");
    // Held as int so that QList{tab} becomes a QList<int>, the type of the column; the enumerators
    // themselves would make a QList<Qt::Key>.
    const int tab = Qt::Key_Tab;
    const int backtab = Qt::Key_Backtab;
    const int up = Qt::Key_Up;
    const int down = Qt::Key_Down;
    const int left = Qt::Key_Left;
    const int right = Qt::Key_Right;
    const int space = Qt::Key_Space;

    QTest::newRow("Tab enters on the selected item") << 3 << "before" << QList{tab} << 3 << "item 3";
    QTest::newRow("Shift+Tab enters on the selected item") << 3 << "after" << QList{backtab} << 3 << "item 3";
    QTest::newRow("Tab enters on the first item when none is selected") << -1 << "before" << QList{tab} << -1 << "item 0";
    QTest::newRow("Shift+Tab enters on the first item when none is selected")
        << -1 << "after" << QList{backtab} << -1 << "item 0";
    QTest::newRow("Tab leaves for the next control") << 3 << "before" << QList{tab, tab} << 3 << "after";
    QTest::newRow("Shift+Tab leaves for the previous control")
        << 1 << "after" << QList{backtab, backtab} << 1 << "before";
    QTest::newRow("Down selects the next item") << 1 << "before" << QList{tab, down} << 2 << "item 2";
    QTest::newRow("Right selects the next item") << 1 << "before" << QList{tab, right} << 2 << "item 2";
    QTest::newRow("Up selects the previous item") << 3 << "before" << QList{tab, up} << 2 << "item 2";
    QTest::newRow("Left selects the previous item") << 3 << "before" << QList{tab, left} << 2 << "item 2";
    QTest::newRow("Down on the last item wraps to the first") << 4 << "before" << QList{tab, down} << 0 << "item 0";
    QTest::newRow("Up on the first item wraps to the last") << 0 << "before" << QList{tab, up} << 4 << "item 4";
    // Five presses for five items: from 2 the selection goes 3, 4, 0, 1 and back to 2, passing the
    // wrap on the way.
    QTest::newRow("once round the group") << 2 << "after" << QList{backtab, down, down, down, down, down} << 2 << "item 2";
    QTest::newRow("Space on the selected item changes nothing")
        << 2 << "before" << QList{tab, space, space} << 2 << "item 2";
    QTest::newRow("Space selects the first item when none is selected")
        << -1 << "before" << QList{tab, space} << 0 << "item 0";
    // Tab puts the focus on item 0 without selecting it, and Down counts from the focus, so item 1
    // is selected and item 0 is skipped.
    QTest::newRow("Down selects the second item when none is selected")
        << -1 << "before" << QList{tab, down} << 1 << "item 1";
    QTest::newRow("Tab leaves from a moved selection") << 1 << "before" << QList{tab, down, down, tab} << 3 << "after";
    QTest::newRow("Shift+Tab comes back to a moved selection")
        << 1 << "before" << QList{tab, down, tab, backtab} << 2 << "item 2";
    // Enters on item 1, moves up to 0, leaves for the button before the group and returns: Tab
    // must find item 0, not the item selected at the start.
    QTest::newRow("Tab comes back to a moved selection")
        << 1 << "after" << QList{backtab, up, backtab, tab} << 0 << "item 0";
}

void TestRadioGroup::keys()
{
    QFETCH(int, start);
    QFETCH(QString, from);
    QFETCH(QList<int>, keys);
    QFETCH(int, selected);
    QFETCH(QString, focus);
    m_group->setItemIndex(start);
    (from == "before" ? m_before : m_after)->setFocus(Qt::OtherFocusReason);
    // Confirms the starting point. A misspelt name in the table would pick the button after the
    // group and fail here.
    QCOMPARE(focusName(), from);

    for (int key : keys)
        press(key);
    QCOMPARE(m_group->itemIndex(), selected);
    QCOMPARE(focusName(), focus);
}

// A press on an item that is dragged off it before the release gives that
// item focus without selecting it; Tab must still come back to the selection.
void TestRadioGroup::itemPressedOffReturnsTabToTheSelection()
{
    m_group->setItemIndex(1);
    QRadioButton *pressed = m_group->item(4);
    QTest::mousePress(pressed, Qt::LeftButton);
    // The point is relative to the item, so it lies outside and the release makes no click.
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, QPoint(-20, -20));
    QCOMPARE(focusName(), QStringLiteral("item 4"));
    QCOMPARE(m_group->itemIndex(), 1);

    // Focus is on item 4 while item 1 is selected. Tab must still leave the group at once instead
    // of stopping at another item.
    press(Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("after"));
    press(Qt::Key_Backtab);
    QCOMPARE(focusName(), QStringLiteral("item 1"));
    QCOMPARE(m_group->itemIndex(), 1);
}

QTEST_MAIN(TestRadioGroup)
#include "tst_radiogroup.moc"
