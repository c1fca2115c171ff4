/*
 * Checks the help window against a table of expected controls, then drives it together with the
 * race window. The layout tests look up children by object name and compare their text, geometry
 * and fit with that table. The behaviour tests open help, act on one window or the other, and
 * compare text snapshots of the race taken before and after. Game state such as RaceCount, Stake
 * and MoveSeed is global and shared by every race window, so tests set the seed themselves and the
 * order of starting, placing and ticking matters. Each test gets its windows from a fixture that
 * is started before it and stopped after it.
 */
#include "activation.h"
#include "formfixture.h"
#include "expectedcolours.h"

#include "controls/radiogroup.h"
#include "controls/spinedit.h"
#include "help/Unit2.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QMessageBox>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace {

// Selects the branch of checks that controls() runs. The kinds differ mainly in how much of the
// geometry is binding: all of it for Button, YellowBox, Field and Group, only the corner for Text,
// and corner, width and a least height for WrappedText.
enum Kind { Button, Text, WrappedText, YellowBox, Field, Group };

// One control of the help window as the player should see it. Plain labels
// size themselves to their text, so only their top-left corner is fixed.
struct Control
{
    // Must equal the child's object name, since the tests find the widget by it. It also serves as
    // the name of the data row.
    const char *name;
    Kind kind;
    QString text;
    // Relative to the help window. Text entries carry a size of 0 x 0 that is never compared;
    // their size has to equal the label's own size hint instead.
    QRect geometry;
    // Read for the Group kind alone, as is the selection below it. Entries of other kinds leave
    // both at their defaults.
    QStringList items = {};
    int selected = -1;
};

// Fills the numbers 1 to 5 into the pattern, so "Platz %1" gives "Platz 1" up to "Platz 5". The
// entry at index k therefore shows the number k + 1.
QStringList numbered(const QString &pattern)
{
    QStringList items;
    for (int k = 1; k <= 5; ++k)
        items.append(pattern.arg(k));
    return items;
}

// Built once, on the first call, and never changed afterwards. That lets a data function hand out
// a plain index or a name pointer and the test look the same entry up again later.
const QList<Control> &helpControls()
{
    static const QList<Control> controls = [] {
        QList<Control> c{
            {"Button4", Button, "Vorbereitung", {24, 16, 73, 25}},
            {"Button2", Button, "Start", {120, 16, 75, 25}},
            {"Button6", Button, "Abbrechen", {216, 16, 75, 25}},
            {"Button7", Button, "Fortsetzen", {312, 16, 75, 25}},
            {"Button9", Button, "Hilfe", {592, 16, 75, 25}},
            {"Button3", Button, "Beenden", {688, 16, 75, 25}},
            {"Label1", WrappedText, "Bereitet das Kriechderby vor.", {24, 48, 89, 41}},
            {"Label2", WrappedText, "Startet das Kriechderby.", {120, 48, 89, 41}},
            {"Label3", WrappedText, "Bricht das Kriechderby ab.", {216, 48, 89, 41}},
            {"Label4", WrappedText, "Setzt das Kriechderby fort.", {312, 48, 89, 41}},
            {"Label5", WrappedText, "Startet dieses Hilfe Programm.", {592, 48, 89, 33}},
            {"Label16", WrappedText, "Beendet das gesamte Programm.", {688, 48, 97, 33}},
            {"Label35", Text, "Hinweis", {112, 104, 0, 0}},
            {"Label36", WrappedText,
             QString::fromUtf8("Sie können ebenfalls auf den Sieger setzen, indem Sie auf die gewünschte Schnecke "
                               "klicken, wenn Sie den Cheat aktiviert haben."),
             {112, 120, 241, 41}},
            {"Label17", Text, "Hier wird der Sieger des Rennens ausgegeben.", {152, 184, 0, 0}},
            {"Ausgabe", YellowBox, "", {89, 208, 362, 13}},
            {"Label22", WrappedText, QString::fromUtf8("Hier können Sie auf den Platz von Schnecke 1 setzen."),
             {16, 264, 105, 41}},
            {"Label23", WrappedText, QString::fromUtf8("Hier können Sie auf den Platzvon Schnecke 2 setzen."),
             {128, 264, 105, 41}},
            {"Label24", WrappedText, QString::fromUtf8("Hier können Sie auf den Platzvon Schnecke 3 setzen."),
             {240, 264, 105, 41}},
            {"Label25", WrappedText, QString::fromUtf8("Hier können Sie auf den Platzvon Schnecke 4 setzen."),
             {352, 264, 105, 41}},
            {"Label26", WrappedText, QString::fromUtf8("Hier können Sie auf den Platzvon Schnecke 5 setzen."),
             {464, 264, 105, 41}},
            {"Label18", WrappedText, QString::fromUtf8("Hier können Sie auf den Sieger des Rennens setzen."),
             {600, 104, 73, 73}},
            {"RadioGroup1", Group, "Sieger", {680, 88, 97, 105}, numbered("Schnecke %1"), 0},
            {"Label7", Text, "Einsatz", {688, 200, 0, 0}},
            {"Label19", WrappedText, QString::fromUtf8("Hier können Sie ihren Einsatz eingeben."), {592, 200, 89, 41}},
            {"Edit2", Field, "", {688, 216, 49, 21}},
            {"Label9", Text, QString::fromUtf8("€"), {744, 216, 0, 0}},
            {"Label6", Text, "Gewinn", {688, 248, 0, 0}},
            {"Label20", WrappedText, "Hier wird Ihr Gewinn in diesem Spiel ausgegeben.", {592, 248, 89, 41}},
            {"Edit1", Field, "", {688, 264, 49, 21}},
            {"Label8", Text, "Gesammt", {688, 296, 0, 0}},
            {"Label21", WrappedText, "Hier wird Ihr Gesamtgewinn aus allen Spielen ausgegeben.", {592, 296, 89, 41}},
            {"Edit3", Field, "", {688, 312, 97, 21}},
            {"Label32", Text, "Hinweis", {592, 360, 0, 0}},
            {"Label33", WrappedText,
             QString::fromUtf8("Geben Sie den Einsatz immer ohne Irgendwelche Währungszeichen ein. Außerdem können "
                               "Sie eine datei für den MediaPlayer auswählen, indem Sie auf Öffnen klicken."),
             {592, 376, 193, 65}},
        };
        // These three lists run in parallel: index k picks the group, the result box and the
        // outcome text of the same column. An entry moved in one list has to move in the others
        // too.
        const char *groups[] = {"RadioGroup2", "RadioGroup3", "RadioGroup4", "RadioGroup5", "RadioGroup6"};
        const char *results[] = {"Label10", "Label11", "Label12", "Label13", "Label14"};
        const char *outcomes[] = {"Label27", "Label28", "Label29", "Label30", "Label31"};
        for (int k = 0; k < 5; ++k) {
            // Columns start 112 pixels apart and are 105 wide, which leaves a gap of 7. The left
            // edges are 16, 128, 240, 352 and 464, so the last column ends before x = 569, clear
            // of the controls that start at 592.
            const int left = 16 + 112 * k;
            // Each group starts out on a different place: k is also the expected selection, so the
            // group for Schnecke 3 (k = 2) has "Platz 3" chosen.
            c.append({groups[k], Group, QStringLiteral("Schnecke %1").arg(k + 1), {left, 312, 105, 105},
                      numbered("Platz %1"), k});
            c.append({results[k], YellowBox, "", {left, 456, 105, 13}});
            c.append({outcomes[k], WrappedText,
                      QStringLiteral("Hier wird das Ergebnis Ihrer Wette auf Schnecke %1 ausgegeben.").arg(k + 1),
                      {left, 472, 105, 52}});
        }
        return c;
    }();
    return controls;
}

// The two texts that are this game's own are checked for their place and fit,
// not for their wording.
const char *const OwnTexts[] = {"Label34", "Label15"};

// A click on the window's close box, as the window manager passes it on. Qt
// turns it down for a window that a modal one blocks; QWindow::close() would
// not even ask.
bool clickCloseBox(QWidget *window)
{
    // Synchronous delivery has the close event handled before the call returns, so the result
    // tells whether the window accepted it. The widget needs a native window by then, since
    // windowHandle() is null before one exists.
    return QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window->windowHandle());
}

// Everything on the race window that the player or the game can change.
QStringList raceState(const TestForm &f)
{
    // The snapshot is a list of labelled strings, so a failed comparison points at the entry that
    // differs. Whether the race window itself is enabled is left out on purpose: a snapshot taken
    // before help opens can then be compared with one taken while the window is blocked. Tests
    // that care about it check isEnabled() separately.
    QStringList state{
        QStringLiteral("TotalCredit %1").arg(TotalCredit),
        QStringLiteral("Stake %1").arg(Stake),
        QStringLiteral("RaceWinnings %1").arg(RaceWinnings),
        QStringLiteral("RaceCount %1").arg(RaceCount),
        QStringLiteral("MoveSeed %1").arg(MoveSeed),
        QStringLiteral("timer %1").arg(f.Timer1->isActive()),
        QStringLiteral("flags %1%2%3%4").arg(f.CheatLocked).arg(f.CheatActive).arg(f.RerunPending).arg(f.Aborted),
        QStringLiteral("visible %1").arg(f.isVisible()),
        "Ausgabe " + f.Ausgabe->text(),
        "Edit1 " + f.Edit1->text(),
        "Edit3 " + f.Edit3->text(),
        "SpinEdit1 " + f.SpinEdit1->text(),
        QStringLiteral("winner bet %1").arg(f.RadioGroup1->itemIndex()),
        // Enabled as soon as the window is: what the handlers left them.
        QStringLiteral("pause %1 resume %2").arg(f.Button5->isEnabledTo(&f)).arg(f.Button6->isEnabledTo(&f)),
        QStringLiteral("cheat button shown %1").arg(!f.Button7->isHidden()),
        QStringLiteral("track lines %1").arg(f.trackLinesShown()),
    };
    // One entry for each lane. Place labels are asked with isHidden(), which reports their own
    // setting even while the window around them is not on screen.
    for (int k = 0; k < rules::Lanes; ++k) {
        state.append(QStringLiteral("snail %1 at %2, bet on place %3, result '%4', place '%5' shown %6")
                         .arg(k + 1)
                         .arg(f.lanes[k]->x())
                         .arg(f.placeBets[k]->itemIndex())
                         .arg(f.resultLabels[k]->text(), f.placeLabels[k]->text())
                         .arg(!f.placeLabels[k]->isHidden()));
    }
    return state;
}

// Runs a function when a widget is about to be shown.
class ShowWatcher : public QObject
{
public:
    // The function runs inside the call that shows the widget, so whatever it captures by
    // reference has to outlive the watcher. Qt drops the filter by itself when the watcher is
    // destroyed.
    ShowWatcher(QWidget *widget, std::function<void()> onShow) : m_onShow(std::move(onShow))
    {
        widget->installEventFilter(this);
    }

    // Returning false lets the event travel on, so the widget is shown as usual. The function runs
    // again on each later show event too.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_onShow();
        return false;
    }

private:
    std::function<void()> m_onShow;
};

} // namespace

// QtTest calls init() and cleanup() around every data row, not just around every test function.
// Rows therefore don't share windows, and what one row typed or selected can't reach the next
// through them.
class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowFrame();
    void controls_data();
    void controls();
    void everyControlIsListed();
    void ownTextsAreSet();
    void layoutStaysInsideTheWindow();
    void wrappedTextsFit_data();
    void wrappedTextsFit();

    void helpOpensAndBlocksTheRaceWindow();
    void raceWindowIsBlockedBeforeHelpShows();
    void blockedRaceWindowHandsTheFocusToHelp_data();
    void blockedRaceWindowHandsTheFocusToHelp();
    void blockedRaceWindowTakesNoInput_data();
    void blockedRaceWindowTakesNoInput();
    void raceRunsOnBehindHelp();
    void finishBehindHelpIsJudgedAsInTheOpen_data();
    void finishBehindHelpIsJudgedAsInTheOpen();
    void closingHelpGivesInputBack_data();
    void closingHelpGivesInputBack();
    void focusComesBackWhereItWas_data();
    void focusComesBackWhereItWas();
    void secondHelpShowsTheSameWindow();
    void helpIsMadeOnItsFirstOpening_data();
    void helpIsMadeOnItsFirstOpening();
    void helpControlsChangeNothing();
    void onlyTheRaceWindowEndsTheProgram_data();
    void onlyTheRaceWindowEndsTheProgram();
    void withoutHelpWindowHilfeDoesNothing();
    void errorBoxBehindHelpCanBeDismissed();

private:
    // Dereferencing it gives the race window, and help() gives the help window that belongs to it.
    WindowsPerTest<> m_race{Help::With};
};

void TestHelp::init()
{
    QVERIFY(m_race.start());
}

// Runs after a failed check as well. A failing QVERIFY or QCOMPARE only returns from the test
// function, so clearing up at the end of a test body would be skipped.
void TestHelp::cleanup()
{
    m_race.stop();
}

void TestHelp::windowFrame()
{
    TForm2 &h = *m_race.help();
    // The fixture must not open help by itself: the tests that follow count on the window being
    // hidden until they show it.
    QVERIFY(h.isHidden());
    QVERIFY(h.isWindow());
    QCOMPARE(h.objectName(), QStringLiteral("Form2"));
    QCOMPARE(h.windowTitle(), QStringLiteral("Hilfe"));
    QCOMPARE(h.size(), QSize(802, 556));
    // An ordinary border: the player may resize it.
    QVERIFY(h.minimumSize() != h.maximumSize());
    QCOMPARE(h.palette().color(QPalette::Window), expected::Blue);
    QVERIFY(h.autoFillBackground());
    QCOMPARE(h.font().pixelSize(), 11);
    QCOMPARE(h.font().family(), m_race->font().family());

    // The available area leaves out task bars and docks. The tolerance covers rounding when odd
    // and even sizes are centred: an offset of 1,1 has length 2 and passes, while 2,1 has length 3
    // and fails.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = h.frameGeometry().center() - desktop.center();
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

void TestHelp::controls_data()
{
    // Rows hold only a position in the table. controls() reads the same static list, so the index
    // leads back to the entry that named the row.
    QTest::addColumn<int>("index");
    for (int i = 0; i < helpControls().size(); ++i)
        QTest::newRow(helpControls()[i].name) << i;
}

void TestHelp::controls()
{
    QFETCH(int, index);
    const Control &c = helpControls()[index];
    // Radio items are laid out when their group is first shown.
    m_race.help()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_race.help()));
    // The search stops at direct children, because the groups contain widgets of their own that
    // are no part of the table.
    auto *widget = m_race.help()->findChild<QWidget *>(QLatin1String(c.name), Qt::FindDirectChildrenOnly);
    QVERIFY2(widget, c.name);

    switch (c.kind) {
    case Button: {
        auto *button = qobject_cast<QPushButton *>(widget);
        QVERIFY(button);
        QCOMPARE(button->text(), c.text);
        QCOMPARE(button->geometry(), c.geometry);
        QVERIFY(button->isEnabled());
        // Keeps 6 pixels of the width free for the button's edges. Button4 is 73 wide, so its
        // caption may take up to 67.
        QVERIFY(button->fontMetrics().horizontalAdvance(c.text) <= button->width() - 6);
        break;
    }
    case Text: {
        auto *label = qobject_cast<QLabel *>(widget);
        QVERIFY(label);
        QCOMPARE(label->text(), c.text);
        QCOMPARE(label->pos(), c.geometry.topLeft());
        // The label has to be exactly as large as its text asks for, neither cut off nor padded.
        // This depends on the font in use, which is why the table can't give the size.
        QCOMPARE(label->size(), label->sizeHint());
        QVERIFY(!label->wordWrap());
        break;
    }
    case WrappedText: {
        auto *label = qobject_cast<QLabel *>(widget);
        QVERIFY(label);
        QCOMPARE(label->text(), c.text);
        QCOMPARE(label->pos(), c.geometry.topLeft());
        QCOMPARE(label->width(), c.geometry.width());
        // Taller only when the text needs more lines than the box holds.
        QCOMPARE(label->height(), std::max(c.geometry.height(), label->heightForWidth(label->width())));
        QVERIFY(label->wordWrap());
        QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
        break;
    }
    case YellowBox: {
        auto *label = qobject_cast<QLabel *>(widget);
        QVERIFY(label);
        QVERIFY(label->text().isEmpty());
        QCOMPARE(label->geometry(), c.geometry);
        // Masking leaves only the horizontal part, so the vertical alignment stays open.
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(label->palette().color(QPalette::Window), expected::Yellow);
        QVERIFY(label->autoFillBackground());
        break;
    }
    case Field: {
        auto *edit = qobject_cast<QLineEdit *>(widget);
        QVERIFY(edit);
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(edit->geometry(), c.geometry);
        QVERIFY(edit->isEnabled() && !edit->isReadOnly());
        break;
    }
    case Group: {
        auto *group = qobject_cast<RadioGroup *>(widget);
        QVERIFY(group);
        QCOMPARE(group->title(), c.text);
        QCOMPARE(group->geometry(), c.geometry);
        QCOMPARE(group->count(), c.items.size());
        for (int i = 0; i < group->count(); ++i) {
            QCOMPARE(group->item(i)->text(), c.items[i]);
            // Item geometry is relative to the group, just like rect(), so the two can be compared
            // directly. An item that sticks out of the frame fails here.
            QVERIFY(group->rect().contains(group->item(i)->geometry()));
        }
        QCOMPARE(group->itemIndex(), c.selected);
        break;
    }
    }
}

void TestHelp::everyControlIsListed()
{
    // Compares names in both directions. A control added to the window without a table entry fails
    // just as a missing one does, and a direct child without an object name shows up as an empty
    // string.
    QStringList expected{OwnTexts[0], OwnTexts[1]};
    for (const Control &c : helpControls())
        expected.append(QLatin1String(c.name));
    QStringList present;
    for (const QWidget *child : m_race.help()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        present.append(child->objectName());
    // Children come back in the order they were added to the window, which has nothing to do with
    // the order of the table, so both lists are sorted first.
    expected.sort();
    present.sort();
    QCOMPARE(present, expected);
}

void TestHelp::ownTextsAreSet()
{
    const TForm2 &h = *m_race.help();
    // A distribution notice in a wrapped box, and a one-line footer.
    QCOMPARE(h.Label34->geometry(), QRect(592, 472, 201, 41));
    QVERIFY(h.Label34->wordWrap());
    QVERIFY(h.Label34->text().contains(QStringLiteral("Kriechderby")));
    QVERIFY(h.Label34->text().contains(QStringLiteral("MIT")));

    QCOMPARE(h.Label15->pos(), QPoint(624, 520));
    QVERIFY(!h.Label15->text().trimmed().isEmpty());
    QVERIFY(!h.Label15->wordWrap());
    // The footer sizes itself to its text, so it can't be cut off by its own box; that it still
    // ends inside the window is checked by layoutStaysInsideTheWindow().
    QCOMPARE(h.Label15->size(), h.Label15->sizeHint());
}

void TestHelp::layoutStaysInsideTheWindow()
{
    // Compares every direct child with every other one. Edges may come close or touch, since only
    // shared pixels count as an overlap: Label18 starts at 600 and is 73 wide, so its last column
    // is 672, and RadioGroup1 starts at 680.
    const QList<QWidget *> children = m_race.help()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) {
        QVERIFY2(m_race.help()->rect().contains(child->geometry()), qPrintable(child->objectName()));
        for (const QWidget *other : children) {
            if (other != child && child->geometry().intersects(other->geometry()))
                QFAIL(qPrintable(child->objectName() + " overlaps " + other->objectName()));
        }
    }
}

void TestHelp::wrappedTextsFit_data()
{
    QTest::addColumn<QString>("name");
    for (const Control &c : helpControls()) {
        if (c.kind == WrappedText)
            QTest::newRow(c.name) << QString::fromLatin1(c.name);
    }
    // Added by hand because this label is listed in OwnTexts and not in the table. Label15 needs
    // no row: it does not wrap.
    QTest::newRow("Label34") << QStringLiteral("Label34");
}

void TestHelp::wrappedTextsFit()
{
    QFETCH(QString, name);
    auto *label = m_race.help()->findChild<QLabel *>(name);
    QVERIFY(label);
    const QRect box = label->contentsRect();
    // Measures the text wrapped to the width of the box. The font is a parameter so that the same
    // text can be measured again below at a wider setting without touching the label.
    const auto used = [&](const QFont &font) {
        return QFontMetrics(font).boundingRect(box, Qt::TextWordWrap | label->alignment(), label->text());
    };
    QFont font = label->font();
    QVERIFY2(box.contains(used(font)), qPrintable(QStringLiteral("needs %1 x %2 in %3 x %4")
                                                      .arg(used(font).width())
                                                      .arg(used(font).height())
                                                      .arg(box.width())
                                                      .arg(box.height())));

    // A text is set narrower only as far as its box needs, and never so far
    // that it stops looking like the rest of the window.
    QCOMPARE(font.family(), m_race.help()->font().family());
    QCOMPARE(font.pixelSize(), m_race.help()->font().pixelSize());
    // AnyStretch means that no stretch was set, which counts as the normal width of 100 here.
    const int stretch = font.stretch() == QFont::AnyStretch ? 100 : font.stretch();
    QVERIFY2(stretch >= 90 && stretch <= 100, qPrintable(QString::number(stretch)));
    if (stretch < 100) {
        // One step wider must no longer fit, which makes the stretch found the largest one that
        // works. A label at 96 passes only if its text overflows the box at 97; at 100 there is
        // nothing left to prove.
        font.setStretch(stretch + 1);
        QVERIFY(!box.contains(used(font)));
    }
}

void TestHelp::helpOpensAndBlocksTheRaceWindow()
{
    TestForm &f = *m_race;
    f.Button1Click();
    // The race stays under way, but only this test's own tick moves it: one
    // of the timer's while the test waits for help would change the state
    // compared below, on a busy machine now and then.
    f.Timer1->setInterval(std::chrono::hours(1));
    f.Timer1Timer();
    // Taken after the tick, so the snapshot shows a race under way with the snails already moved,
    // and a reset or an extra tick would be noticed.
    const QStringList before = raceState(f);
    // Hidden windows are counted as well, so help is already part of this number. The same count
    // afterwards means that Hilfe showed the existing window and did not build another.
    const int windows = QApplication::topLevelWidgets().size();

    QVERIFY(m_race.help()->isHidden());
    QTest::mouseClick(f.Button8, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(m_race.help()));
    QVERIFY(QTest::qWaitForWindowActive(m_race.help()));

    QVERIFY(!f.isEnabled());
    // Children of a disabled window report themselves disabled. The snapshot compared below isn't
    // affected, because it asks for their state relative to the race window.
    QVERIFY(!f.Button1->isEnabled() && !f.SpinEdit1->isEnabled() && !f.RadioGroup1->isEnabled());
    QVERIFY(f.isVisible());
    QVERIFY(m_race.help()->isEnabled());
    QVERIFY(m_race.help()->Edit2->isEnabled() && m_race.help()->Button3->isEnabled());
    // The race goes on: Hilfe touches nothing else.
    QCOMPARE(raceState(f), before);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

// Each step of opening help may ask the desktop for the focus, and some
// desktops honour the last request: help must be shown after the race window
// is disabled, never before.
void TestHelp::raceWindowIsBlockedBeforeHelpShows()
{
    TestForm &f = *m_race;
    // Stays empty if help never shows, which the first check below tells apart from help showing
    // while the race window was disabled. The click is handled before mouseClick() returns, so no
    // waiting is needed.
    std::optional<bool> raceEnabledWhenHelpShowed;
    ShowWatcher watcher(m_race.help(), [&] { raceEnabledWhenHelpShowed = f.isEnabled(); });
    QTest::mouseClick(f.Button8, Qt::LeftButton);
    QVERIFY(raceEnabledWhenHelpShowed.has_value());
    QVERIFY(!*raceEnabledWhenHelpShowed);
}

void TestHelp::blockedRaceWindowHandsTheFocusToHelp_data()
{
    // How the player ended up on the blocked race window, and what they do
    // there. "refused" is a desktop that would not give help the focus when
    // it opened, so that the race window stayed active.
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("action");
    QTest::newRow("switched to, as by Alt+Tab") << false << "activate";
    QTest::newRow("help refused the focus, then a key") << true << "key";
    QTest::newRow("help refused the focus, then a click") << true << "click";
}

void TestHelp::blockedRaceWindowHandsTheFocusToHelp()
{
    QFETCH(bool, refused);
    QFETCH(QString, action);
    TestForm &f = *m_race;
    TForm2 *help = m_race.help();
    // Builds the refused state by hand, and the order matters: help is shown, the race window is
    // made active while it is still enabled, and only then is it disabled. The other branch opens
    // help the ordinary way, so help is active at the start.
    if (refused) {
        help->show();
        QVERIFY(QTest::qWaitForWindowExposed(help));
        // Help asks to be activated as it shows; the race window takes
        // the focus back after that.
        QVERIFY(activateUntilActive(&f));
        f.setEnabled(false);
    } else {
        QVERIFY(m_race.openHelp());
        QVERIFY(QTest::qWaitForWindowActive(help));
    }
    QVERIFY(!f.isEnabled());

    // Created only now, so that the focus changes made while setting up are not among those it
    // records.
    QSignalSpy focusWindows(qApp, &QGuiApplication::focusWindowChanged);
    if (action == QLatin1String("activate")) {
        f.activateWindow();
        // Help was active before, so only the way the focus went shows that
        // the race window had it and gave it back.
        QTRY_VERIFY(std::any_of(focusWindows.cbegin(), focusWindows.cend(), [&](const QList<QVariant> &changed) {
            return changed.at(0).value<QWindow *>() == f.windowHandle();
        }));
    } else if (action == QLatin1String("key")) {
        // Sent to the native window and not to a widget, so the key takes the way real input takes
        // into Qt and is not aimed at a particular child.
        QTest::keyClick(f.windowHandle(), Qt::Key_Tab);
    } else {
        QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, f.Button1->geometry().center());
    }

    // Retried for a while, because a change of the active window arrives through the event loop.
    QTRY_COMPARE(QGuiApplication::focusWindow(), help->windowHandle());
    QVERIFY(!f.isEnabled());
    // The click row aims at the middle of Button1, which starts a race and raises this count when
    // it works. Zero shows that the click brought help forward without also pressing the button
    // beneath it.
    QCOMPARE(RaceCount, 0);
}

void TestHelp::blockedRaceWindowTakesNoInput_data()
{
    QTest::addColumn<QString>("target");  // empty: the window's own background
    QTest::addColumn<bool>("paused");
    QTest::newRow("Start") << "Button1" << false;
    QTest::newRow("Vorbereitung") << "Button3" << false;
    QTest::newRow("Abbrechen") << "Button11" << false;
    QTest::newRow("Unterbrechen") << "Button5" << false;
    // The one row with a paused race, so that a click that got through would have something to
    // resume.
    QTest::newRow("Fortsetzen") << "Button6" << true;
    QTest::newRow("Hilfe") << "Button8" << false;
    QTest::newRow("Beenden") << "Button2" << false;
    QTest::newRow("winner bet") << "RadioGroup1" << false;
    QTest::newRow("place bet") << "RadioGroup4" << false;
    QTest::newRow("stake") << "SpinEdit1" << false;
    QTest::newRow("total field") << "Edit3" << false;
    QTest::newRow("snail picked in cheat mode") << "Image3" << false;
    QTest::newRow("double click on the track") << "" << false;
}

void TestHelp::blockedRaceWindowTakesNoInput()
{
    QFETCH(QString, target);
    QFETCH(bool, paused);
    TestForm &f = *m_race;
    // Cheat mode is switched on for all rows, though it is there for the row that clicks a snail:
    // without it, nothing happening would prove little.
    f.CheatActive = true;
    f.Button1Click();
    for (int i = 0; i < 3; ++i)
        f.Timer1Timer();
    if (paused)
        f.Button5Click();
    QVERIFY(m_race.openHelp());
    // Taken only once help is open, since the race's timer may tick while the window appears and
    // move the snails.
    const QStringList before = raceState(f);

    QWidget *widget = target.isEmpty() ? static_cast<QWidget *>(&f) : f.findChild<QWidget *>(target);
    QVERIFY(widget);
    // A group's centre need not lie on one of its items, so the input goes to the third item
    // itself.
    if (auto *group = qobject_cast<RadioGroup *>(widget))
        widget = group->item(2);
    // This point has to lie on bare background. The check that no child is there keeps the row
    // honest: if a control were ever moved to that spot, the test would fail and not quietly test
    // the control.
    const QPoint at = target.isEmpty() ? QPoint(560, 300) : widget->rect().center();
    if (target.isEmpty())
        QVERIFY(!f.childAt(at));

    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    // Each key would act on a different kind of control: Space presses buttons and selects items,
    // Up moves a selection or steps a number, and 9 types into a field.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Up, Qt::Key_9})
        QTest::keyClick(widget, key);

    QCOMPARE(raceState(f), before);
    QVERIFY(!f.isEnabled());
    QVERIFY(m_race.help()->isVisible());
}

void TestHelp::raceRunsOnBehindHelp()
{
    TestForm &f = *m_race;
    f.Button1Click();
    QVERIFY(m_race.openHelp());
    QVERIFY(f.Timer1->isActive());

    // The race's own timer ran on while help opened, which on a desktop
    // takes long enough for ticks of its own: the snails start from home.
    f.placeSnails({HomeLeft, HomeLeft, HomeLeft, HomeLeft, HomeLeft});
    MoveSeed = 0;  // draws 0, 0, 4, 1, 1
    f.Timer1Timer();
    // The expected positions are the home position 56 plus the draws 0, 0, 4, 1 and 1, which shows
    // that the tick moved each snail although the window is disabled.
    QCOMPARE(f.positions(), (rules::Positions{56, 56, 60, 57, 57}));
    QVERIFY(f.Timer1->isActive());
    QVERIFY(f.trackLinesShown());

    f.placeSnails({100, 200, 462, 400, 449});
    // The first tick may have moved the seed on, so it is set back to get the same draws. The
    // third snail goes from 462 to 466, and this tick ends the race: the timer stops.
    MoveSeed = 0;
    f.Timer1Timer();
    QCOMPARE(f.positions(), (rules::Positions{100, 200, 466, 401, 450}));
    QVERIFY(!f.Timer1->isActive());
    QCOMPARE(RaceCount, 1);
    // The end of the race must not unblock its window; only closing help does that.
    QVERIFY(!f.isEnabled());
    QVERIFY(m_race.help()->isVisible());
}

void TestHelp::finishBehindHelpIsJudgedAsInTheOpen_data()
{
    QTest::addColumn<QList<int>>("positions");  // one tick from seed 0 adds 0, 0, 4, 1, 1
    QTest::newRow("clear winner") << QList{100, 200, 462, 400, 449};
    QTest::newRow("tie: the race starts again") << QList{300, 300, 462, 400, 449};
    // After the tick the snails stand at 466, 440, 424, 401 and 381, so they come in by lane
    // number, with no two level.
    QTest::newRow("every bet won") << QList{466, 440, 420, 400, 380};
}

// The same finish is run on a window nobody blocks and on one behind the help
// window; whatever the evaluation does, it must do the same in both.
void TestHelp::finishBehindHelpIsJudgedAsInTheOpen()
{
    QFETCH(QList<int>, positions);
    // The row's list is copied into the fixed-size array that placeSnails() takes. A row must not
    // hold more values than there are lanes, or the copy would run past the end.
    rules::Positions start{};
    std::copy(positions.begin(), positions.end(), start.begin());
    // The snails are placed after the start, so the start can't put them elsewhere, and the seed
    // is set last, right before the one tick that uses it. The snapshot then depends on the given
    // positions and on nothing random.
    const auto finish = [&](TestForm &f) {
        f.Button1Click();
        f.placeSnails(start);
        MoveSeed = 0;
        f.Timer1Timer();
        return raceState(f);
    };

    QStringList inTheOpen;
    {
        // The block ends this window before the second run begins, leaving only its snapshot
        // behind.
        GameWindows reference(Help::Without);
        QVERIFY(reference.show());
        inTheOpen = finish(reference.race);
    }

    TestForm &f = *m_race;
    // The first run has changed globals such as RaceCount, which are part of the snapshot.
    // Starting over in between gives the second run the same footing as the first.
    f.startOver();
    QTest::mouseClick(f.Button8, Qt::LeftButton);
    QVERIFY(!f.isEnabled());
    // finish() calls the handlers directly, so it works on a disabled window, where a mouse click
    // on the start button would be swallowed.
    QCOMPARE(finish(f), inTheOpen);
    QVERIFY(!f.isEnabled());
    QVERIFY(m_race.help()->isVisible());
}

void TestHelp::closingHelpGivesInputBack_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("close box") << true;
    QTest::newRow("close()") << false;
}

void TestHelp::closingHelpGivesInputBack()
{
    QFETCH(bool, closeBox);
    TestForm &f = *m_race;
    QVERIFY(m_race.openHelp());
    QVERIFY(!f.isEnabled());
    // Turns null if the window is deleted, so the checks after closing can ask whether it still
    // exists without touching freed memory.
    QPointer<TForm2> help = m_race.help();

    if (closeBox)
        QVERIFY(clickCloseBox(help));
    else
        QVERIFY(help->close());
    // Carries out any deletion that closing has merely queued. Otherwise a window due to be
    // deleted would still look alive in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(help);
    QVERIFY(help->isHidden());
    QVERIFY(f.isEnabled());
    QVERIFY(f.Button1->isEnabled());
    QVERIFY(QTest::qWaitForWindowActive(&f));
    // A real click, not a call of the handler: it only starts a race if the window takes input
    // again.
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QCOMPARE(RaceCount, 1);
    QVERIFY(f.Timer1->isActive());
}

void TestHelp::focusComesBackWhereItWas_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("disableFirst");  // the race window disabled before help shows
    QTest::newRow("field, help shown first") << "Edit3" << false;
    QTest::newRow("field, race window disabled first") << "Edit3" << true;
    QTest::newRow("stake field, race window disabled first") << "SpinEdit1" << true;
    QTest::newRow("bet item, race window disabled first") << "RadioGroup4" << true;
    QTest::newRow("Hilfe, race window disabled first") << "Button8" << true;
}

// Whichever order the race window is disabled and help is shown in, the race
// window gets its focus back when it is enabled again.
void TestHelp::focusComesBackWhereItWas()
{
    QFETCH(QString, focus);
    QFETCH(bool, disableFirst);
    TestForm &f = *m_race;
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QWidget *target = f.findChild<QWidget *>(focus);
    QVERIFY(target);
    // The focus belongs to a radio button, not to the group around it, so the selected item
    // becomes the target. The group needs a selection for this.
    if (auto *group = qobject_cast<RadioGroup *>(target))
        target = group->item(group->itemIndex());
    target->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);

    // The two orders lose the focus in different ways: disabling first takes it from the field
    // while its window is still active, showing help first moves the activation away beforehand.
    if (disableFirst) {
        f.setEnabled(false);
        m_race.help()->show();
    } else {
        m_race.help()->show();
        f.setEnabled(false);
    }
    m_race.help()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_race.help()));
    QVERIFY(!target->hasFocus());

    QVERIFY(m_race.help()->close());
    // The test disabled the race window itself, without going through Hilfe, and closing help
    // enables it all the same.
    QVERIFY(f.isEnabled());
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QCOMPARE(QApplication::focusWidget(), target);
}

void TestHelp::secondHelpShowsTheSameWindow()
{
    TestForm &f = *m_race;
    TForm2 &h = *m_race.help();
    const int windows = QApplication::topLevelWidgets().size();
    QVERIFY(m_race.openHelp());
    QTest::keyClicks(h.Edit2, QStringLiteral("250"));
    // Item 4 differs from the group's initial selection, which is 1, so a window built anew would
    // be noticed below.
    QTest::mouseClick(h.RadioGroup3->item(4), Qt::LeftButton);
    QVERIFY(h.close());

    // Two rounds, because help has to survive being closed again and again, not just once.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(m_race.openHelp());
        QVERIFY(!f.isEnabled());
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        // Hidden, not rebuilt: what the player left in it is still there.
        QCOMPARE(h.Edit2->text(), QStringLiteral("250"));
        QCOMPARE(h.RadioGroup3->itemIndex(), 4);
        QVERIFY(h.close());
        QVERIFY(f.isEnabled());
    }
}

void TestHelp::helpIsMadeOnItsFirstOpening_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Hilfe clicked") << false;
    QTest::newRow("F1 pressed") << true;
}

// As the program sets the windows up: the race window is handed a maker,
// and help exists only from its first opening on, then for good.
void TestHelp::helpIsMadeOnItsFirstOpening()
{
    QFETCH(bool, byKey);
    // Declared before help, which is built with a pointer to it. Locals are destroyed in reverse
    // order, so help goes first and never outlives the window it points to.
    TestForm race;
    std::optional<TForm2> help;
    int made = 0;
    // The pointer handed back refers to the window inside the optional, which keeps ownership. A
    // second call would destroy that window and build a fresh one, losing its contents; the
    // counter and the text in Edit2 both reveal that.
    race.setHelpMaker([&race, &help, &made]() -> QWidget * {
        ++made;
        return &help.emplace(&race);
    });
    race.show();
    race.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&race));
    // Neither handing over the maker nor showing the race window may create help.
    QCOMPARE(made, 0);

    for (int opening = 1; opening <= 2; ++opening) {
        if (byKey)
            QTest::keyClick(&race, Qt::Key_F1);
        else
            QTest::mouseClick(race.Button8, Qt::LeftButton);
        QCOMPARE(made, 1);
        QVERIFY(help);
        QVERIFY(QTest::qWaitForWindowExposed(&*help));
        QVERIFY(!race.isEnabled());
        if (opening == 1)
            QTest::keyClicks(help->Edit2, QStringLiteral("250"));
        // The same window again, with what the player left in it.
        QCOMPARE(help->Edit2->text(), QStringLiteral("250"));
        QVERIFY(help->close());
        QVERIFY(race.isEnabled());
        // The next round sends its key or click to the race window, so that window has to be
        // active again first.
        QVERIFY(QTest::qWaitForWindowActive(&race));
    }
}

void TestHelp::helpControlsChangeNothing()
{
    TestForm &f = *m_race;
    f.Button1Click();
    f.Timer1Timer();
    // With the race paused, the timer can't move the snails between the two snapshots.
    f.Button5Click();
    // Puts the same total into the global and into the race window's field. Help has an Edit3 of
    // its own, and typing there must change neither.
    TotalCredit = 700;
    f.Edit3->setText(moneyText(700));
    QVERIFY(m_race.openHelp());
    const QStringList before = raceState(f);
    TForm2 &h = *m_race.help();

    // One click counted on Button2 shows that the input does reach the help window. Without that,
    // an unchanged race could simply mean that the clicks went nowhere.
    QSignalSpy clicks(h.Button2, &QPushButton::clicked);
    for (QPushButton *button : {h.Button2, h.Button3, h.Button4, h.Button6, h.Button7, h.Button9})
        QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
    for (RadioGroup *group : {h.RadioGroup1, h.RadioGroup2, h.RadioGroup3, h.RadioGroup4, h.RadioGroup5, h.RadioGroup6}) {
        QTest::mouseClick(group->item(3), Qt::LeftButton);
        QCOMPARE(group->itemIndex(), 3);
    }
    for (QLineEdit *edit : {h.Edit1, h.Edit2, h.Edit3}) {
        QTest::keyClicks(edit, QStringLiteral("12345"));
        // A plain field ignores these keys. If Up stepped the number or Return rewrote the text,
        // the comparison below would fail.
        QTest::keyClick(edit, Qt::Key_Up);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), QStringLiteral("12345"));
    }

    QCOMPARE(raceState(f), before);
    QVERIFY(!f.isEnabled());
    QVERIFY(h.isVisible());
}

void TestHelp::onlyTheRaceWindowEndsTheProgram_data()
{
    QTest::addColumn<bool>("closeRace");
    QTest::addColumn<int>("lastWindowClosed");
    // Help is still open when the race window closes here, so a count of 1 means that help does
    // not keep the program running.
    QTest::newRow("race window closed while help is open") << true << 1;
    QTest::newRow("help closed, race window stays") << false << 0;
}

// The program ends through the event loop's last-window rule, which only
// speaks while the loop runs; so this runs inside a real loop, and the second
// queued call ends it either way. Quitting closes every window and so reports
// the last one closed itself: the count is taken before.
void TestHelp::onlyTheRaceWindowEndsTheProgram()
{
    QFETCH(bool, closeRace);
    QFETCH(int, lastWindowClosed);
    QSignalSpy spy(qApp, &QGuiApplication::lastWindowClosed);
    // Minus one stands for "the second call never ran", which neither row expects, so a loop that
    // ends too early fails the test.
    int closedBeforeQuit = -1;
    QTimer::singleShot(0, this, [&] {
        QTest::mouseClick(m_race->Button8, Qt::LeftButton);
        // The race window's own buttons are blocked now; its close box is
        // not, as long as help is no modal window.
        if (closeRace)
            clickCloseBox(m_race.get());
        else
            m_race.help()->close();
    });
    QTimer::singleShot(0, this, [&] {
        closedBeforeQuit = static_cast<int>(spy.size());
        QCoreApplication::quit();
    });
    QApplication::exec();
    QCOMPARE(closedBeforeQuit, lastWindowClosed);
}

void TestHelp::withoutHelpWindowHilfeDoesNothing()
{
    // A second race window made just for this test, because the one from the fixture comes with
    // help.
    GameWindows lonely(Help::Without);
    QVERIFY(lonely.show());
    QTest::mouseClick(lonely.race.Button8, Qt::LeftButton);
    // The race window must stay enabled: it is closing help that enables it again, and here there
    // is no help to close.
    QVERIFY(lonely.race.isEnabled());
}

void TestHelp::errorBoxBehindHelpCanBeDismissed()
{
    // The real error box, raised by the rerun of an invalid race that meets
    // a bad stake while help is open.
    GameWindows<SeededForm> windows(Help::With);
    QVERIFY(windows.show());
    SeededForm &race = windows.race;
    race.Button1Click();
    // Set after the race has started, so the start still reads a valid stake and only the rerun
    // meets the bad one.
    race.SpinEdit1->setText(QStringLiteral("nix"));
    QTest::mouseClick(race.Button8, Qt::LeftButton);
    QVERIFY(!race.isEnabled());

    bool enabled = false;
    QString text;
    // Set up before the race is judged, because the box appears during that call. What matters
    // about the box is copied out in the callback, while it is still open.
    NextMessageBox next([&](QMessageBox &box) {
        enabled = box.isEnabled() && box.button(QMessageBox::Ok)->isEnabled();
        text = box.text();
    });
    // Two snails level at 470 make the race invalid, which brings on the rerun and with it the
    // reading of the stake.
    race.judgeAt({470, 470, 56, 56, 56});

    QVERIFY2(next.answered(), qPrintable(next.failure()));
    QVERIFY(enabled);
    QVERIFY2(next.closedByOk(), "the box ignored a click on OK");
    QCOMPARE(text, QString::fromUtf8("'nix' ist kein gültiger Integerwert."));
    // Dismissing the box must leave the race window blocked, as help is still open; closing help
    // then releases it.
    QVERIFY(!race.isEnabled());
    windows.help->close();
    QVERIFY(race.isEnabled());
}

// Creates the QApplication that the windows need and on which onlyTheRaceWindowEndsTheProgram()
// runs its own event loop.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
