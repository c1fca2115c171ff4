/*
 * Drives the race window and its help window with key presses and checks where focus lands, which
 * bets are selected, which buttons get pressed and which windows stay open. A focus stop is
 * written as a string such as "RadioGroup1:Schnecke 1", so a whole focus order compares as one
 * string list. The _data functions feed rows to the test of the same name, and init() and
 * cleanup() start and stop the windows around each row. A test first brings up a state with
 * pressButton(), focusOn(), tabTo() or openHelpBySpace(), then sends the keys in question through
 * press().
 */
#include "formfixture.h"

#include "controls/radiogroup.h"
#include "controls/spinedit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// A radio item stands as "group:item", any other focus as the named control
// it belongs to (the stake field's inner line edit as SpinEdit1).
QString stopName(const QWidget *focus)
{
    // No focus gives a word that is no control's name, so a failed comparison reads clearly and
    // tabTo() keeps on pressing.
    if (!focus)
        return QStringLiteral("nothing");
    // The item's text is part of the stop because the tests must tell which item of a group has
    // focus, not just which group.
    if (const auto *item = qobject_cast<const QRadioButton *>(focus)) {
        if (const auto *group = qobject_cast<const RadioGroup *>(item->parentWidget()))
            return group->objectName() + ':' + item->text();
    }
    // Climbs from an unnamed inner widget to the nearest ancestor with an object name. It stops at
    // the top-level widget, so the result is empty if nothing on the way has a name.
    while (focus->objectName().isEmpty() && focus->parentWidget())
        focus = focus->parentWidget();
    return focus->objectName();
}

QString focusName()
{
    // Asks the application, not one window, so the answer may lie in either window. After a window
    // change, wait for the right window to be active before calling this.
    return stopName(QApplication::focusWidget());
}

// Shift+Tab arrives as Backtab with Shift held, as a keyboard sends it.
void press(QWidget *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (key == Qt::Key_Backtab)
        modifiers |= Qt::ShiftModifier;
    // The key goes to the window and not to a chosen widget, so Qt hands it to whatever has focus,
    // and shortcuts and Tab handling get their turn as with a real keyboard.
    QTest::keyClick(window->windowHandle(), Qt::Key(key), modifiers);
}

// The race window's focus order at start-up, from "Start" once round to it.
QStringList startUpChain()
{
    // Button1 stands at both ends, so the 15 entries take 14 presses and the last one proves that
    // the round closes. Each radio group is a single stop, named after the item selected at
    // start-up. Once a bet changes, its entry here no longer fits.
    return {"Button1",
            "Button2",
            "RadioGroup1:Schnecke 1",
            "Edit1",
            "Edit3",
            "Button3",
            "RadioGroup2:Platz 1",
            "RadioGroup3:Platz 2",
            "RadioGroup4:Platz 3",
            "RadioGroup5:Platz 4",
            "RadioGroup6:Platz 5",
            "Button8",
            "SpinEdit1",
            "Button11",
            "Button1"};
}

} // namespace

// Qt Test runs the private slots as tests and repeats a test for each row of its _data function.
// The helpers below them are plain members, so they are not run by themselves.
class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void focusChain_data();
    void focusChain();
    void groupEnteredOnItsSelection_data();
    void groupEnteredOnItsSelection();
    void arrowsMoveTheBet_data();
    void arrowsMoveTheBet();
    void returnPressesTheFocusedButton_data();
    void returnPressesTheFocusedButton();
    void heldReturnPressesOnce();
    void escapeClosesHelp_data();
    void escapeClosesHelp();
    void helpGroupsAreRadioGroupsToo();
    void desktopKeys_data();
    void desktopKeys();
    void wholeGameByKeyboard();

private:
    // Tabs in the given direction until the named stop has focus; false when a
    // whole round of the window did not reach it.
    bool tabTo(QWidget *window, const QString &name, int key = Qt::Key_Tab);
    void pressButton(const QString &name);
    void focusOn(const QString &name);
    void openHelpBySpace();

    WindowsPerTest<> m_form{Help::With, Shown::Active};
};

void TestKeyboard::init()
{
    // When this check fails, Qt Test skips the test function, so no test goes on with windows that
    // did not start.
    QVERIFY(m_form.start());
}

void TestKeyboard::cleanup()
{
    m_form.stop();
}

bool TestKeyboard::tabTo(QWidget *window, const QString &name, int key)
{
    // Forty presses are more than two rounds of the longest order expected here, which has 16
    // different stops. The loop presses nothing if focus is already there, and it ends even if the
    // stop cannot be reached. A radio stop must be named after the item selected now, since Tab
    // enters a group there.
    for (int i = 0; i < 40 && focusName() != name; ++i)
        press(window, key);
    return focusName() == name;
}

// Setting up a state the way a player would: focus on the button, then Space.
void TestKeyboard::pressButton(const QString &name)
{
    // A failed check in this helper leaves just the helper. The test is marked as failed, but the
    // caller runs on.
    auto *button = m_form->findChild<QPushButton *>(name);
    QVERIFY2(button, qPrintable(name));
    button->setFocus(Qt::TabFocusReason);
    // A disabled button does not take focus, so this check returns before Space could press some
    // other control that still has it.
    QCOMPARE(focusName(), name);
    press(m_form.get(), Qt::Key_Space);
}

void TestKeyboard::focusOn(const QString &name)
{
    // Just the part before the colon finds the widget. For "RadioGroup3:Platz 2" the group is
    // looked up, its selected item gets the focus, and the comparison at the end fails if that
    // item is not "Platz 2".
    const QStringList parts = name.split(':');
    auto *widget = m_form->findChild<QWidget *>(parts[0]);
    QVERIFY2(widget, qPrintable(name));
    if (auto *group = qobject_cast<RadioGroup *>(widget))
        widget = group->item(group->itemIndex());
    widget->setFocus(Qt::OtherFocusReason);
    QCOMPARE(focusName(), name);
}

void TestKeyboard::openHelpBySpace()
{
    QVERIFY(tabTo(m_form.get(), "Button8"));
    press(m_form.get(), Qt::Key_Space);
    QVERIFY2(m_form.help()->isVisible(), "Space on Hilfe showed no help window");
    QVERIFY(QTest::qWaitForWindowActive(m_form.help()));
    // Help blocks the race window by disabling it. Tests that open help rely on this state and on
    // help being the active window, since they send their next keys to it.
    QVERIFY(!m_form->isEnabled());
}

void TestKeyboard::focusChain_data()
{
    // "presses" lists the buttons to press beforehand, in order. Unterbrechen needs a running race
    // and Fortsetzen a paused one, so a row for a later state carries the whole path to it.
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<bool>("cheatShown");
    QTest::addColumn<QStringList>("chain");
    // Unterbrechen, Fortsetzen and Cheat join after the place bets, in that
    // order, only while they can be pressed.
    const auto chain = [](bool pause, bool resume, bool cheat) {
        QStringList result = startUpChain();
        // The position is taken before anything is inserted, because each insertion moves Button8
        // along.
        const qsizetype at = result.indexOf("Button8");
        QStringList joined;
        if (pause)
            joined << "Button5";
        if (resume)
            joined << "Button6";
        if (cheat)
            joined << "Button7";
        // Adding i keeps the order of the joined buttons. Button8 stands at index 11, so for a
        // paused race with the cheat shown Button6 goes in at 11 and Button7 at 12, which pushes
        // Button8 to 13.
        for (qsizetype i = 0; i < joined.size(); ++i)
            result.insert(at + i, joined[i]);
        return result;
    };
    QTest::newRow("start-up") << QStringList{} << false << chain(false, false, false);
    QTest::newRow("after Start") << QStringList{"Button1"} << false << chain(true, false, false);
    QTest::newRow("after Unterbrechen") << QStringList{"Button1", "Button5"} << false << chain(false, true, false);
    QTest::newRow("after Fortsetzen") << QStringList{"Button1", "Button5", "Button6"} << false
                                      << chain(true, false, false);
    QTest::newRow("after Abbrechen") << QStringList{"Button1", "Button11"} << false << chain(false, false, false);
    // Vorbereitung leaves Unterbrechen enabled although no race was started, so its order equals
    // the one after Start.
    QTest::newRow("after Vorbereitung") << QStringList{"Button3"} << false << chain(true, false, false);
    QTest::newRow("Cheat shown") << QStringList{} << true << chain(false, false, true);
    QTest::newRow("Cheat shown, race paused") << QStringList{"Button1", "Button5"} << true
                                              << chain(false, true, true);
}

void TestKeyboard::focusChain()
{
    QFETCH(QStringList, presses);
    QFETCH(bool, cheatShown);
    QFETCH(QStringList, chain);
    for (const QString &name : presses)
        pressButton(name);
    if (cheatShown) {
        // The point lies on the bare background of the race window, where a double click brings up
        // the cheat button. It is the one step here that has no key.
        QTest::mouseDClick(m_form.get(), Qt::LeftButton, {}, QPoint(560, 300));
        QVERIFY(m_form->Button7->isVisible());
    }

    // The presses above leave focus on various buttons, so both walks are given the same starting
    // point.
    focusOn("Button1");
    QStringList forward{focusName()};
    // Counting starts at 1 because the first stop was noted without a press.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        press(m_form.get(), Qt::Key_Tab);
        forward << focusName();
    }
    QCOMPARE(forward, chain);

    // The forward walk ended on Button1 again, so the backward walk can start from there without
    // setting focus.
    QStringList backward{focusName()};
    for (qsizetype i = 1; i < chain.size(); ++i) {
        press(m_form.get(), Qt::Key_Backtab);
        backward << focusName();
    }
    // QFETCH made a local copy of the row's list, so it may be turned round in place. Button1 at
    // both ends keeps the reversed list a full round too.
    std::reverse(chain.begin(), chain.end());
    QCOMPARE(backward, chain);
}

void TestKeyboard::groupEnteredOnItsSelection_data()
{
    QTest::addColumn<QString>("group");
    // Indexes count from 0, so 3 is snail 4 in the winner bet and 4 is place 5 in a place bet.
    QTest::addColumn<int>("index");  // -1: keep the start-up bet
    QTest::addColumn<int>("key");
    const int tab = Qt::Key_Tab;
    const int backtab = Qt::Key_Backtab;
    QTest::newRow("winner bet as at start-up, Tab") << "RadioGroup1" << -1 << tab;
    QTest::newRow("winner bet on snail 4, Tab") << "RadioGroup1" << 3 << tab;
    QTest::newRow("winner bet on snail 4, Shift+Tab") << "RadioGroup1" << 3 << backtab;
    QTest::newRow("Schnecke 1 as at start-up, Shift+Tab") << "RadioGroup2" << -1 << backtab;
    QTest::newRow("Schnecke 1 on place 5, Tab") << "RadioGroup2" << 4 << tab;
    QTest::newRow("Schnecke 3 as at start-up, Tab") << "RadioGroup4" << -1 << tab;
    QTest::newRow("Schnecke 3 as at start-up, Shift+Tab") << "RadioGroup4" << -1 << backtab;
    QTest::newRow("Schnecke 5 as at start-up, Tab") << "RadioGroup6" << -1 << tab;
    QTest::newRow("Schnecke 5 on place 1, Shift+Tab") << "RadioGroup6" << 0 << backtab;
}

void TestKeyboard::groupEnteredOnItsSelection()
{
    QFETCH(QString, group);
    QFETCH(int, index);
    QFETCH(int, key);
    auto *bet = m_form->findChild<RadioGroup *>(group);
    QVERIFY(bet);
    if (index >= 0)
        bet->setItemIndex(index);
    // Read back after the optional change, so that rows with -1 use the group's own start-up
    // selection.
    const int selected = bet->itemIndex();
    const QString selectedStop = group + ':' + bet->item(selected)->text();

    QStringList chain = startUpChain();
    // The start-up order names the group by its first selection, so that entry is rewritten. With
    // RadioGroup2 set to index 4, "RadioGroup2:Platz 1" becomes "RadioGroup2:Platz 5". The other
    // groups keep their entries, as their bets are untouched.
    for (QString &stop : chain) {
        if (stop.startsWith(group + ':'))
            stop = selectedStop;
    }
    const qsizetype at = chain.indexOf(selectedStop);
    // The step turns one list into both directions. For RadioGroup1 at index 2, Shift+Tab gives
    // -1: focus starts on Edit1 at index 3, enters the group at 2 and must leave to Button2 at 1.
    // The groups fill indexes 2 to 10, so both neighbours are always inside the list.
    const qsizetype step = key == Qt::Key_Tab ? 1 : -1;
    focusOn(chain[at - step]);

    press(m_form.get(), key);
    QCOMPARE(focusName(), selectedStop);
    // Tab may move focus into the group but must not change the bet on the way in. The same is
    // checked again on the way out.
    QCOMPARE(bet->itemIndex(), selected);
    // One more press leaves the group at once.
    press(m_form.get(), key);
    QCOMPARE(focusName(), chain[at + step]);
    QCOMPARE(bet->itemIndex(), selected);
}

void TestKeyboard::arrowsMoveTheBet_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QList<int>>("keys");
    // The expected index counts from 0 and follows from the start-up bet, which is 0 for the
    // winner bet and 0 to 4 for the place bets of snails 1 to 5.
    QTest::addColumn<int>("bet");
    const int up = Qt::Key_Up;
    const int down = Qt::Key_Down;
    QTest::newRow("winner: Down") << "RadioGroup1" << QList{down} << 1;
    QTest::newRow("winner: Down three times") << "RadioGroup1" << QList{down, down, down} << 3;
    QTest::newRow("winner: Up from snail 1 wraps to snail 5") << "RadioGroup1" << QList{up} << 4;
    // The element type is spelled out because a list of bare Qt::Key values would be deduced as a
    // list of that enum, which does not match the int column. The constants up and down are
    // already int.
    QTest::newRow("winner: Right, then Left") << "RadioGroup1" << QList<int>{Qt::Key_Right, Qt::Key_Left} << 0;
    QTest::newRow("winner: Space on the selected item") << "RadioGroup1" << QList<int>{Qt::Key_Space} << 0;
    // Starting at 0, Up wraps to 4, the second Up gives 3, and Down returns to 4.
    QTest::newRow("Schnecke 1: Up twice, Down once") << "RadioGroup2" << QList{up, up, down} << 4;
    QTest::newRow("Schnecke 3: Up") << "RadioGroup4" << QList{up} << 1;
    QTest::newRow("Schnecke 4: Space on the selected item") << "RadioGroup5" << QList<int>{Qt::Key_Space} << 3;
    QTest::newRow("Schnecke 5: Down from place 5 wraps to place 1") << "RadioGroup6" << QList{down} << 0;
    // Starting at 4, the first Right wraps to 0 and the second gives 1.
    QTest::newRow("Schnecke 5: Right twice") << "RadioGroup6" << QList<int>{Qt::Key_Right, Qt::Key_Right} << 1;
}

void TestKeyboard::arrowsMoveTheBet()
{
    QFETCH(QString, group);
    QFETCH(QList<int>, keys);
    QFETCH(int, bet);
    TestForm &f = *m_form;
    auto *moved = f.findChild<RadioGroup *>(group);
    QVERIFY(moved);
    std::array<RadioGroup *, 6> groups{f.RadioGroup1, f.RadioGroup2, f.RadioGroup3,
                                       f.RadioGroup4, f.RadioGroup5, f.RadioGroup6};
    // Noted before any key is sent, so that the end of the test can show that the five other
    // groups kept their bets.
    QList<int> before;
    for (const RadioGroup *g : groups)
        before << g->itemIndex();
    QVERIFY(tabTo(&f, group + ':' + moved->item(moved->itemIndex())->text()));

    for (int key : keys)
        press(&f, key);
    QCOMPARE(moved->itemIndex(), bet);
    // Selection and focus must move together. If focus stayed behind, the next arrow would start
    // from the wrong item.
    QCOMPARE(focusName(), group + ':' + moved->item(bet)->text());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g] != moved)
            QCOMPARE(groups[g]->itemIndex(), before[qsizetype(g)]);
    }
}

void TestKeyboard::returnPressesTheFocusedButton_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    // Modifiers travel as int and are turned back into Qt::KeyboardModifiers when the key is sent.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("clicks");
    const int ret = Qt::Key_Return;
    const int none = Qt::NoModifier;
    QTest::newRow("Return on Start") << QStringList{} << "Button1" << ret << none << 1;
    QTest::newRow("keypad Enter on Start") << QStringList{} << "Button1" << int(Qt::Key_Enter)
                                           << int(Qt::KeypadModifier) << 1;
    QTest::newRow("Return on Vorbereitung") << QStringList{} << "Button3" << ret << none << 1;
    QTest::newRow("Return on Unterbrechen") << QStringList{"Button1"} << "Button5" << ret << none << 1;
    QTest::newRow("Return on Fortsetzen") << QStringList{"Button1", "Button5"} << "Button6" << ret << none << 1;
    QTest::newRow("Return on Abbrechen") << QStringList{"Button1"} << "Button11" << ret << none << 1;
    QTest::newRow("Return on Hilfe") << QStringList{} << "Button8" << ret << none << 1;
    QTest::newRow("Return on Beenden") << QStringList{} << "Button2" << ret << none << 1;
    // These two rows expect zero clicks: Return with Ctrl or Alt held must not count as pressing
    // the button.
    QTest::newRow("Ctrl+Return presses nothing") << QStringList{} << "Button1" << ret << int(Qt::ControlModifier)
                                                 << 0;
    QTest::newRow("Alt+Return presses nothing") << QStringList{} << "Button2" << ret << int(Qt::AltModifier) << 0;
}

void TestKeyboard::returnPressesTheFocusedButton()
{
    QFETCH(QStringList, presses);
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, clicks);
    for (const QString &name : presses)
        pressButton(name);
    auto *pressed = m_form->findChild<QPushButton *>(button);
    QVERIFY(pressed);
    // The spy is set up after the preparing presses, so it counts what the tested key does and
    // nothing from the setup.
    QSignalSpy spy(pressed, &QPushButton::clicked);
    QVERIFY(tabTo(m_form.get(), button));

    press(m_form.get(), key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(spy.size(), clicks);
    // Neither property is touched: they are what would draw the button as a
    // dialog's default button.
    QVERIFY(!pressed->autoDefault());
    QVERIFY(!pressed->isDefault());
}

void TestKeyboard::heldReturnPressesOnce()
{
    QVERIFY(tabTo(m_form.get(), "Button3"));
    QSignalSpy spy(m_form->Button3, &QPushButton::clicked);
    // Press and release are sent apart, with the repeats in between, as when a key is held down.
    QTest::keyPress(m_form->windowHandle(), Qt::Key_Return);
    // The last argument marks the event as an auto-repeat, which is how the button can tell it
    // from a fresh press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    for (int i = 0; i < 3; ++i)
        QApplication::sendEvent(m_form->Button3, &repeat);
    QTest::keyRelease(m_form->windowHandle(), Qt::Key_Return);
    // Checked after the release, so a click made on press, on repeat or on release would all be
    // counted.
    QCOMPARE(spy.size(), 1);
}

void TestKeyboard::escapeClosesHelp_data()
{
    QTest::addColumn<QString>("focus");  // in the help window; empty: as it opened
    QTest::newRow("as opened") << QString();
    QTest::newRow("on a button") << "Button3";
    QTest::newRow("on a winner item") << "RadioGroup1";
    QTest::newRow("on a place item") << "RadioGroup5";
    QTest::newRow("in the stake field") << "Edit2";
}

void TestKeyboard::escapeClosesHelp()
{
    QFETCH(QString, focus);
    openHelpBySpace();
    if (!focus.isEmpty()) {
        // Searched below the help window because both windows use names such as Button3 and
        // RadioGroup1.
        auto *widget = m_form.help()->findChild<QWidget *>(focus);
        QVERIFY(widget);
        if (auto *group = qobject_cast<RadioGroup *>(widget))
            widget = group->item(group->itemIndex());
        widget->setFocus(Qt::TabFocusReason);
        // Compares the widget itself and not its name, since the same name in the race window
        // would pass unnoticed.
        QCOMPARE(QApplication::focusWidget(), widget);
    }

    press(m_form.help(), Qt::Key_Escape);
    QVERIFY2(m_form.help()->isHidden(), "Escape left the help window open");
    QVERIFY(m_form->isEnabled());
    // Focus comes back with activation, so the stop on Hilfe can be checked once the race window
    // is active again.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // Back on "Hilfe", where the player left: the next Space opens help again.
    QCOMPARE(focusName(), QStringLiteral("Button8"));
    press(m_form.get(), Qt::Key_Space);
    QVERIFY(m_form.help()->isVisible());
}

void TestKeyboard::desktopKeys_data()
{
    QTest::addColumn<QString>("focus");  // in the race window before the key
    QTest::addColumn<bool>("racing");
    QTest::addColumn<bool>("fromHelp");  // pressed in the open help window
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("helpShown");
    QTest::addColumn<bool>("raceWindowOpen");

    const int f1 = Qt::Key_F1;
    // Key and modifier are packed into one int to fit the "key" column. The test takes them apart
    // again with fromCombined().
    const int ctrlQ = (Qt::CTRL | Qt::Key_Q).toCombined();
    QTest::newRow("F1 on Start") << "Button1" << false << false << f1 << true << true;
    QTest::newRow("F1 in the stake field") << "SpinEdit1" << false << false << f1 << true << true;
    QTest::newRow("F1 on a bet item") << "RadioGroup3:Platz 2" << false << false << f1 << true << true;
    QTest::newRow("F1 during a race") << "Button5" << true << false << f1 << true << true;
    QTest::newRow("F1 in help, whose Hilfe is a copy") << "Button1" << false << true << f1 << true << true;
    QTest::newRow("Ctrl+Q on Start") << "Button1" << false << false << ctrlQ << false << false;
    QTest::newRow("Ctrl+Q in the stake field") << "SpinEdit1" << false << false << ctrlQ << false << false;
    QTest::newRow("Ctrl+Q during a race") << "Button5" << true << false << ctrlQ << false << false;
    // Beenden cannot be pressed behind help, so neither can its key.
    QTest::newRow("Ctrl+Q in help") << "Button1" << false << true << ctrlQ << true << true;
}

// F1 and Ctrl+Q do what "Hilfe" and "Beenden" do, from wherever the focus is,
// and only while those buttons could be pressed.
void TestKeyboard::desktopKeys()
{
    QFETCH(QString, focus);
    QFETCH(bool, racing);
    QFETCH(bool, fromHelp);
    QFETCH(int, key);
    QFETCH(bool, helpShown);
    QFETCH(bool, raceWindowOpen);

    // The rows that focus Button5 need a running race, because Unterbrechen is disabled before one
    // starts and could not take the focus.
    if (racing) {
        pressButton("Button1");
        QVERIFY(m_form->Timer1->isActive());
    }
    focusOn(focus);
    QWidget *target = m_form.get();
    // Help is opened with F1 here, so the row "F1 in help" sends F1 twice: the first opens help,
    // the second must leave it open.
    if (fromHelp) {
        press(m_form.get(), Qt::Key_F1);
        QVERIFY(m_form.help()->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(m_form.help()));
        target = m_form.help();
    }
    const QKeyCombination pressed = QKeyCombination::fromCombined(key);
    press(target, pressed.key(), pressed.keyboardModifiers());

    QCOMPARE(m_form.help()->isVisible(), helpShown);
    QCOMPARE(m_form->isVisible(), raceWindowOpen);
    if (helpShown) {
        // Visible help must keep blocking the race window and stay active, also when the key was
        // pressed inside help.
        QVERIFY(!m_form->isEnabled());
        QVERIFY(QTest::qWaitForWindowActive(m_form.help()));
    }
    // The race goes on behind help.
    if (raceWindowOpen)
        QCOMPARE(m_form->Timer1->isActive(), racing);
}

// The help window's copies are the same control and so answer keys alike.
void TestKeyboard::helpGroupsAreRadioGroupsToo()
{
    openHelpBySpace();
    TForm2 &h = *m_form.help();
    h.RadioGroup2->item(0)->setFocus(Qt::TabFocusReason);
    press(&h, Qt::Key_Tab);
    // Item 1 is the start-up selection of this group in help, as it is in the race window. Down
    // then moves it to 2, Space leaves it there, and coming back from RadioGroup4 must land on 2
    // and not on 1.
    QCOMPARE(QApplication::focusWidget(), h.RadioGroup3->item(1));
    press(&h, Qt::Key_Down);
    QCOMPARE(h.RadioGroup3->itemIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), h.RadioGroup3->item(2));
    press(&h, Qt::Key_Space);
    QCOMPARE(h.RadioGroup3->itemIndex(), 2);
    press(&h, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), h.RadioGroup4->item(2));
    press(&h, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), h.RadioGroup3->item(2));
    // The race window's bets stay as they were.
    QCOMPARE(m_form->RadioGroup3->itemIndex(), 1);
}

// A whole game without the mouse, every step through the keys a player has.
void TestKeyboard::wholeGameByKeyboard()
{
    // The steps below build on one another: stake, bets and focus carry over, so changing one step
    // can shift the numbers expected further down.
    TestForm &f = *m_form;
    QWidget *w = &f;
    QCOMPARE(focusName(), QStringLiteral("Button1"));

    // The stake: one step up, then typed over.
    QVERIFY(tabTo(w, "SpinEdit1", Qt::Key_Backtab));
    press(w, Qt::Key_Up);
    QCOMPARE(f.SpinEdit1->value(), 200);
    // Selecting everything first makes the digits replace the 200 instead of being added to it.
    press(w, Qt::Key_A, Qt::ControlModifier);
    for (int key : {Qt::Key_2, Qt::Key_5, Qt::Key_0})
        press(w, key);
    QCOMPARE(f.SpinEdit1->text(), QStringLiteral("250"));

    // The bets: snail 3 to win and to come first.
    QVERIFY(tabTo(w, "RadioGroup1:Schnecke 1"));
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Down);
    QCOMPARE(f.RadioGroup1->itemIndex(), 2);
    QVERIFY(tabTo(w, "RadioGroup4:Platz 3"));
    press(w, Qt::Key_Up);
    press(w, Qt::Key_Up);
    QCOMPARE(f.RadioGroup4->itemIndex(), 0);

    // Start, pause, resume, abort.
    QVERIFY(tabTo(w, "Button1"));
    press(w, Qt::Key_Space);
    // The counter includes races that are later aborted, which is why the second start below
    // expects 2.
    QCOMPARE(RaceCount, 1);
    QCOMPARE(Stake, 250);
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(f.Ausgabe->text(), QStringLiteral("Die Schnecken rennen..."));
    QVERIFY(tabTo(w, "Button5"));
    press(w, Qt::Key_Space);
    QVERIFY(!f.Timer1->isActive());
    QVERIFY(f.Button6->isEnabled() && !f.Button5->isEnabled());
    // The pressed button went out of reach, and focus moved on to the next.
    QCOMPARE(focusName(), QStringLiteral("Button6"));
    // No Tab is needed, because focus already moved to Fortsetzen when Unterbrechen became
    // disabled.
    press(w, Qt::Key_Space);
    QVERIFY(f.Timer1->isActive());
    QVERIFY(f.Button5->isEnabled() && !f.Button6->isEnabled());
    QVERIFY(tabTo(w, "Button11"));
    press(w, Qt::Key_Space);
    QVERIFY(f.Aborted);
    QVERIFY(!f.Timer1->isActive());
    QVERIFY(!f.Button5->isEnabled() && !f.Button6->isEnabled());

    // Help, and back.
    QVERIFY(tabTo(w, "Button8", Qt::Key_Backtab));
    press(w, Qt::Key_Space);
    QVERIFY(m_form.help()->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(m_form.help()));
    QVERIFY(!f.isEnabled());
    press(m_form.help(), Qt::Key_Escape);
    QVERIFY(m_form.help()->isHidden());
    QVERIFY(f.isEnabled());
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QCOMPARE(focusName(), QStringLiteral("Button8"));

    // A race run to the finish, started with Return. With seed 0 the steps
    // are 0, 0, 4, 1, 1: snail 3 crosses the line first, then 5, 4, 2, 1.
    QVERIFY(tabTo(w, "Button1"));
    press(w, Qt::Key_Return);
    QCOMPARE(RaceCount, 2);
    QVERIFY(!f.Aborted);
    QVERIFY(f.Timer1->isActive());
    // Places the snails just before the finish so that one tick decides the race. With the steps
    // above, 462 + 4 = 466 passes the line at 465, while 449 + 1 = 450 and 400 + 1 = 401 stay
    // behind it.
    f.placeSnails({100, 200, 462, 400, 449});
    // Set after the start and right before the tick, so that the tick draws exactly the steps
    // worked out above.
    MoveSeed = 0;
    f.Timer1Timer();
    QVERIFY(!f.Timer1->isActive());
    QCOMPARE(f.positions(), (rules::Positions{100, 200, 466, 401, 450}));
    QCOMPARE(f.Ausgabe->text(), QStringLiteral("Schnecke 3 hat gewonnen. Sie hatten recht!"));
    QCOMPARE(f.Label12->text(), QStringLiteral("Gewonnen!"));
    for (QLabel *lost : {f.Label10, f.Label11, f.Label13, f.Label14})
        QCOMPARE(lost->text(), QStringLiteral("Verloren!"));
    // Two bets of 250 win: snail 3 as the winner and snail 3 on place 1. The other place bets
    // still hold their start-up places and lose, since snails 5, 4, 2 and 1 come in on places 2 to
    // 5. The aborted first race paid nothing, so the total is 500 as well.
    QCOMPARE(RaceWinnings, 500);
    QCOMPARE(TotalCredit, 500);
    QCOMPARE(f.Edit3->text(), QStringLiteral("500 \u20ac"));
    QVERIFY(f.errors.isEmpty());

    // Quit.
    QVERIFY(tabTo(w, "Button2"));
    press(w, Qt::Key_Space);
    QVERIFY(!f.isVisible());
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
