/*
 * Drives the race window the way a player would, with clicks, typed stakes and pastes, and checks
 * its look, its controls and the course of a race. Before every test function and data row, init()
 * shows a window through m_form, and cleanup() takes it down again; the error box tests build
 * windows of their own. RaceCount, Stake, RaceWinnings, TotalCredit, MoveSeed and Steps are not
 * members of the form, so the tests read and set them directly and count on starting from zero
 * races and zero credit. Races advance by direct calls of Timer1Timer(), and a test that needs
 * known steps sets MoveSeed after the start and before the tick.
 */
#include "formfixture.h"
#include "expectedcolours.h"

#include "controls/radiogroup.h"
#include "controls/spinedit.h"
#include "rules/movegen.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>


namespace {

// The box around everything darker than the image's corner.
QRect inkExtent(const QImage &image)
{
    // One fixed 32-bit format lets pixel() return plain colours whatever format the grab came in.
    // The image must not be empty, because its corner pixel is read as the background.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int background = qGray(rgb.pixel(0, 0));
    QRect ink;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            // The margin of 80 grey levels leaves out the faint edges of smoothed text: on a white
            // corner (255) a pixel counts from 174 down. On a background of 80 or darker nothing
            // can qualify, and the result is a null rectangle of width 0.
            if (qGray(rgb.pixel(x, y)) < background - 80)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startUpState();
    void windowFrame();
    void classicFontIsTheFirstScalableOfItsFamilies();
    void maximisingChangesNothing_data();
    void maximisingChangesNothing();
    void geometry_data();
    void geometry();
    void captions_data();
    void captions();
    void accessibleNames_data();
    void accessibleNames();

    void buttonStates_data();
    void buttonStates();
    void startPreparesARace();
    void startDuringARaceBeginsAgain();
    void tickMovesEachSnailByItsDrawnStep();
    void abortedRaceIgnoresLateTicks();
    void finish_data();
    void finish();
    void raceRunsAboutTwoHundredTicks();
    void preparationResetsWithoutCounting();
    void trackLinesAppearWithTheRace();
    void typedMoneyIsOverwritten();
    void badStakeText_data();
    void badStakeText();
    void errorBoxIsTheGameTitledCriticalBox();
    void errorBoxShowsTheStakeAsTyped_data();
    void errorBoxShowsTheStakeAsTyped();
    void quitClosesTheWindow();

private:
    // Created once with the test object, but the window inside it lives from start() to stop(), so
    // a pointer into the form must not be kept from one test to the next.
    WindowsPerTest<> m_form{Help::Without};
};

void TestForm1::init()
{
    // A failure here makes Qt Test skip the test function, so the tests can dereference m_form
    // without checking it.
    QVERIFY(m_form.start());
}

void TestForm1::cleanup()
{
    // Qt Test calls this even when a check has failed and left the test function early, so a
    // failed test does not leave its window to the next one.
    m_form.stop();
}

void TestForm1::startUpState()
{
    TestForm &f = *m_form;
    QCOMPARE(f.Edit1->text(), moneyText(0));
    QCOMPARE(f.Edit3->text(), moneyText(0));
    QCOMPARE(TotalCredit, 0);
    QCOMPARE(RaceCount, 0);
    QVERIFY(f.Ausgabe->text().isEmpty());
    for (int k = 0; k < rules::Lanes; ++k) {
        QVERIFY(f.placeLabels[k]->isHidden());
        QVERIFY(f.resultLabels[k]->text().isEmpty());
        QCOMPARE(f.lanes[k]->x(), HomeLeft);
        // The place bets start out all different: the first group on item 0, the fifth on item 4.
        QCOMPARE(f.placeBets[k]->itemIndex(), k);
    }
    QCOMPARE(f.RadioGroup1->itemIndex(), 0);
    QCOMPARE(f.SpinEdit1->text(), QStringLiteral("100"));
    QVERIFY(!f.Button5->isEnabled());
    QVERIFY(!f.Button6->isEnabled());
    QVERIFY(!f.Timer1->isActive());
    // At 50 ms a tick, a race of about 205 ticks lasts some ten seconds. The race tests call
    // Timer1Timer() themselves and do not wait for this timer.
    QCOMPARE(f.Timer1->interval(), 50);
    QVERIFY(f.Button4->isHidden());
    QVERIFY(f.Button7->isHidden());
    QVERIFY(!f.trackLinesShown());
    // All four flags must start cleared. Aborted matters most for the other tests: while it is
    // set, a tick moves nothing.
    QVERIFY(!f.CheatLocked && !f.CheatActive && !f.RerunPending && !f.Aborted);
}

// The window asks for the classic UI font first and for its stand-ins after
// it; whichever of them is installed first is the one it shows.
// The classic face where a scalable form of it is installed, else the first
// of its stand-ins that is; never a bitmap that comes out at another size
// than the captions are measured for.
void TestForm1::classicFontIsTheFirstScalableOfItsFamilies()
{
    QString expected;
    // The order of this list is the order of preference. Where neither Microsoft face is scalable
    // but both Liberation Sans and Arial are, the loop stops at Liberation Sans.
    for (const char *family : {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial", "DejaVu Sans"}) {
        if (QFontDatabase::families().contains(QLatin1String(family), Qt::CaseInsensitive)
            && QFontDatabase::isScalable(QLatin1String(family))) {
            expected = QLatin1String(family);
            break;
        }
    }
    QVERIFY2(!expected.isEmpty(), "none of the classic font's families is installed and scalable");
    // QFontInfo reports the font really used, while font() would only repeat what was asked for,
    // so a silent substitution by the system shows up here.
    QCOMPARE(QFontInfo(m_form->font()).family(), expected);
    QCOMPARE(QFontInfo(m_form->Label15->font()).family(), expected);
    QCOMPARE(QFontInfo(m_form->Label15->font()).pixelSize(), 11);
    QCOMPARE(QFontInfo(m_form->Button3->font()).pixelSize(), 11);
}

void TestForm1::windowFrame()
{
    TestForm &f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Kriechderby"));
    QCOMPARE(f.size(), QSize(744, 552));
    // Equal minimum and maximum sizes are what keep the player from resizing the window; the
    // controls sit at fixed pixel positions.
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QCOMPARE(f.palette().color(QPalette::Window), expected::Green);
    // A palette colour alone paints nothing on a plain child widget; without autoFillBackground
    // the colours checked here could be set and still not be seen.
    QVERIFY(f.autoFillBackground());
    QCOMPARE(f.font().pixelSize(), 11);
    QCOMPARE(f.Ausgabe->palette().color(QPalette::Window), expected::Yellow);
    QCOMPARE(f.Label16->palette().color(QPalette::Window), expected::Yellow);
    QCOMPARE(f.Label10->palette().color(QPalette::Window), expected::Yellow);
    QVERIFY(f.Label16->autoFillBackground() && f.Label10->autoFillBackground() && f.Ausgabe->autoFillBackground());

    // How the snails are drawn into their 49 x 49 boxes, on the screen:
    // tst_screenshot and tst_screenshot_hidpi.
    QCOMPARE(f.Image1->pixmap().size(), QSize(190, 212));
}

void TestForm1::maximisingChangesNothing_data()
{
    QTest::addColumn<QString>("asked");
    // Qt's own frame asks through the window, as a desktop's key or menu does
    // through the platform.
    QTest::newRow("maximise button of a frame Qt draws") << "window";
    QTest::newRow("desktop maximises the window") << "desktop";
    QTest::newRow("program shows it maximised") << "widget";
}

void TestForm1::maximisingChangesNothing()
{
    QFETCH(QString, asked);
    TestForm &f = *m_form;
    // Taken before the request, so that the last comparison also catches a window that leaves the
    // maximised state but comes back moved or resized.
    const QRect before = f.geometry();
    if (asked == QLatin1String("window"))
        f.windowHandle()->setWindowStates(Qt::WindowMaximized);
    else if (asked == QLatin1String("desktop"))
        QWindowSystemInterface::handleWindowStateChanged<QWindowSystemInterface::SynchronousDelivery>(
            f.windowHandle(), Qt::WindowMaximized);
    else
        f.showMaximized();

    // The state may be undone only after further events, so these two checks wait and retry. The
    // widget and its native window each keep a state of their own, and both have to drop the
    // maximised flag.
    QTRY_VERIFY(!(f.windowState() & Qt::WindowMaximized));
    QTRY_VERIFY(!(f.windowHandle()->windowStates() & Qt::WindowMaximized));
    QCOMPARE(f.geometry(), before);
    QVERIFY(f.isVisible());
}

void TestForm1::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    // Lanes are 56 pixels apart and bet columns 112. The numbering shifts by kind: k = 0 gives
    // Image1 at (56, 48), RadioGroup2 at (32, 360) and Label10 at (32, 472); k = 4 gives Image5,
    // RadioGroup6 and Label14.
    const int lanes[] = {48, 104, 160, 216, 272};
    const int columns[] = {32, 144, 256, 368, 480};
    for (int k = 0; k < 5; ++k) {
        const QString n = QString::number(k + 1);
        QTest::addRow("Image%d", k + 1) << "Image" + n << QRect(56, lanes[k], 49, 49);
        QTest::addRow("RadioGroup%d", k + 2) << "RadioGroup" + QString::number(k + 2) << QRect(columns[k], 360, 105, 105);
        QTest::addRow("Label%d", k + 10) << "Label" + QString::number(k + 10) << QRect(columns[k], 472, 105, 13);
    }
    QTest::newRow("Button3") << "Button3" << QRect(32, 16, 73, 25);
    QTest::newRow("Button1") << "Button1" << QRect(116, 16, 75, 25);
    QTest::newRow("Button11") << "Button11" << QRect(200, 16, 75, 25);
    QTest::newRow("Button5") << "Button5" << QRect(288, 16, 75, 25);
    QTest::newRow("Button6") << "Button6" << QRect(376, 16, 75, 25);
    QTest::newRow("Button8") << "Button8" << QRect(552, 16, 75, 25);
    QTest::newRow("Button2") << "Button2" << QRect(640, 16, 75, 25);
    QTest::newRow("RadioGroup1") << "RadioGroup1" << QRect(632, 48, 97, 169);
    QTest::newRow("SpinEdit1") << "SpinEdit1" << QRect(632, 240, 65, 22);
    QTest::newRow("Edit1") << "Edit1" << QRect(632, 280, 49, 21);
    QTest::newRow("Edit3") << "Edit3" << QRect(632, 320, 97, 21);
    QTest::newRow("Ausgabe") << "Ausgabe" << QRect(105, 336, 362, 13);
    QTest::newRow("Button4") << "Button4" << QRect(168, 496, 75, 25);
    QTest::newRow("Button7") << "Button7" << QRect(632, 496, 89, 25);
}

void TestForm1::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    // The lookup goes by object name, so the names set on the controls are part of what this test
    // fixes; a renamed control fails here as missing.
    auto *widget = m_form->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    // geometry() is relative to the parent widget. The expected rectangles are window coordinates
    // only as long as the control is a direct child of the form.
    QCOMPARE(widget->geometry(), rect);
}

void TestForm1::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("at");  // labels: top-left corner
    QTest::newRow("Button1") << "Button1" << "Start" << QPoint();
    QTest::newRow("Button2") << "Button2" << "Beenden" << QPoint();
    QTest::newRow("Button3") << "Button3" << "Vorbereitung" << QPoint();
    QTest::newRow("Button4") << "Button4" << QString::fromUtf8("Ausführung") << QPoint();
    QTest::newRow("Button5") << "Button5" << "Unterbrechen" << QPoint();
    QTest::newRow("Button6") << "Button6" << "Fortsetzen" << QPoint();
    QTest::newRow("Button7") << "Button7" << "Cheat" << QPoint();
    QTest::newRow("Button8") << "Button8" << "Hilfe" << QPoint();
    QTest::newRow("Button11") << "Button11" << "Abbrechen" << QPoint();
    QTest::newRow("Label1") << "Label1" << "1" << QPoint(32, 64);
    QTest::newRow("Label2") << "Label2" << "2" << QPoint(32, 120);
    QTest::newRow("Label3") << "Label3" << "3" << QPoint(32, 176);
    QTest::newRow("Label4") << "Label4" << "4" << QPoint(32, 232);
    QTest::newRow("Label5") << "Label5" << "5" << QPoint(33, 288);
    QTest::newRow("Label6") << "Label6" << "Gewinn" << QPoint(632, 264);
    QTest::newRow("Label7") << "Label7" << "Einsatz" << QPoint(632, 224);
    QTest::newRow("Label8") << "Label8" << "Gesammt" << QPoint(632, 304);
    QTest::newRow("Label9") << "Label9" << QString::fromUtf8("\u20ac") << QPoint(704, 240);
    QTest::newRow("Label16") << "Label16" << "" << QPoint(128, 64);
    QTest::newRow("Label20") << "Label20" << "" << QPoint(128, 288);
    QTest::newRow("RadioGroup1") << "RadioGroup1" << "Sieger" << QPoint();
    QTest::newRow("RadioGroup2") << "RadioGroup2" << "Schnecke 1" << QPoint();
    QTest::newRow("RadioGroup6") << "RadioGroup6" << "Schnecke 5" << QPoint();
}

void TestForm1::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, at);
    QObject *object = m_form->findChild<QObject *>(name);
    QVERIFY2(object, qPrintable(name));
    // The kind of control decides which columns count: the position is compared for labels alone,
    // which is why the button and group rows pass an empty QPoint. Where those stand is checked by
    // geometry().
    if (auto *button = qobject_cast<QPushButton *>(object)) {
        // The width check after this keeps 6 pixels free for the button's frame: a 75 pixel button
        // may carry a caption of at most 69 pixels.
        QCOMPARE(button->text(), text);
        // The caption must fit its button in the window's font.
        QVERIFY(button->fontMetrics().horizontalAdvance(text) <= button->width() - 6);
    } else if (auto *label = qobject_cast<QLabel *>(object)) {
        QCOMPARE(label->text(), text);
        QCOMPARE(label->pos(), at);
    } else if (auto *group = qobject_cast<RadioGroup *>(object)) {
        QCOMPARE(group->title(), text);
        QCOMPARE(group->count(), 5);
        const QString item = name == QLatin1String("RadioGroup1") ? QStringLiteral("Schnecke %1") : QStringLiteral("Platz %1");
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(group->item(i)->text(), item.arg(i + 1));
            // Items must end inside their group or the last one would be cut off. In a group 105
            // pixels high the lowest row an item may reach is 104.
            QVERIFY(group->item(i)->geometry().bottom() < group->height());
        }
    } else {
        QFAIL("unexpected kind of control");
    }
}

void TestForm1::accessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessible");
    QTest::newRow("Start") << "Button1" << "Start";
    QTest::newRow("Beenden") << "Button2" << "Beenden";
    QTest::newRow("Vorbereitung") << "Button3" << "Vorbereitung";
    QTest::newRow("Unterbrechen") << "Button5" << "Unterbrechen";
    QTest::newRow("Fortsetzen") << "Button6" << "Fortsetzen";
    QTest::newRow("Hilfe") << "Button8" << "Hilfe";
    QTest::newRow("Abbrechen") << "Button11" << "Abbrechen";
    QTest::newRow("Cheat") << "Button7" << "Cheat";
    // For the three edit fields the expected name is the caption of a label: "Einsatz" is the text
    // captions_data() expects of Label7, "Gewinn" that of Label6, "Gesammt" that of Label8.
    // Changing a label's text means changing the row here too.
    QTest::newRow("stake") << "SpinEdit1" << "Einsatz";
    QTest::newRow("winnings") << "Edit1" << "Gewinn";
    QTest::newRow("total") << "Edit3" << "Gesammt";
    QTest::newRow("winner bet") << "RadioGroup1" << "Sieger";
    for (int k = 1; k <= 5; ++k)
        QTest::addRow("place bet %d", k) << QStringLiteral("RadioGroup%1").arg(k + 1) << QStringLiteral("Schnecke %1").arg(k);
}

void TestForm1::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessible);
    auto *widget = m_form->findChild<QWidget *>(name);
    QVERIFY(widget);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    // This is the name a screen reader would be given, worked out by Qt, as opposed to the
    // accessibleName property, which must stay empty.
    QCOMPARE(iface->text(QAccessible::Name), accessible);
    // Qt names each from its caption, title or buddy label; a name set by
    // hand would only repeat it, and go stale when the text changes.
    QVERIFY2(widget->accessibleName().isEmpty(), "accessible name set by hand");
}

void TestForm1::buttonStates_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<bool>("timer");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<bool>("resume");
    QTest::newRow("program start") << QStringList{} << false << false << false;
    QTest::newRow("Start") << QStringList{"Button1"} << true << true << false;
    QTest::newRow("Vorbereitung") << QStringList{"Button3"} << false << true << false;
    QTest::newRow("Unterbrechen") << QStringList{"Button1", "Button5"} << false << false << true;
    QTest::newRow("Fortsetzen") << QStringList{"Button1", "Button5", "Button6"} << true << true << false;
    QTest::newRow("Abbrechen") << QStringList{"Button1", "Button11"} << false << false << false;
    QTest::newRow("Abbrechen while paused") << QStringList{"Button1", "Button5", "Button11"} << false << false << false;
    QTest::newRow("Vorbereitung stops a race") << QStringList{"Button1", "Button3"} << false << true << false;
    // Vorbereitung enables the pause button without starting the timer, and pausing then enables
    // the resume button, whose click starts the timer. The race thus runs although Button1 was
    // never pressed.
    QTest::newRow("race without Start") << QStringList{"Button3", "Button5", "Button6"} << true << true << false;
}

void TestForm1::buttonStates()
{
    QFETCH(QStringList, presses);
    QFETCH(bool, timer);
    QFETCH(bool, pause);
    QFETCH(bool, resume);
    // The clicks go through real mouse events, and a disabled button ignores them. The order in a
    // row therefore matters: Button5 starts out disabled and needs Button1 or Button3 before it,
    // and Button6 needs Button5.
    for (const QString &name : presses) {
        auto *button = m_form->findChild<QPushButton *>(name);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(m_form->Timer1->isActive(), timer);
    QCOMPARE(m_form->Button5->isEnabled(), pause);
    QCOMPARE(m_form->Button6->isEnabled(), resume);
    // These never change state.
    for (QPushButton *always : {m_form->Button1, m_form->Button3, m_form->Button11, m_form->Button8, m_form->Button2})
        QVERIFY(always->isEnabled());
}

void TestForm1::startPreparesARace()
{
    TestForm &f = *m_form;
    // Leading blanks are skipped and "$" marks a hexadecimal number, so this stake is 2 * 16 = 32,
    // not 20. A blank after the number is refused, see badStakeText_data().
    f.SpinEdit1->setText(QStringLiteral("  $20"));
    // From here to the click the window is made to look like the end of an earlier race, with
    // snails down the track, a verdict, a place label and winnings, so that each later check sees
    // a real reset and not a value that was there from the start.
    f.placeSnails({300, 310, 320, 330, 340});
    f.Label10->setText(QStringLiteral("Verloren!"));
    f.Label16->show();
    RaceWinnings = 600;

    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QCOMPARE(RaceCount, 1);
    QCOMPARE(Stake, 32);
    QCOMPARE(RaceWinnings, 0);
    QCOMPARE(f.Ausgabe->text(), QStringLiteral("Die Schnecken rennen..."));
    QVERIFY(f.Label10->text().isEmpty());
    QVERIFY(f.Label16->isHidden());
    QCOMPARE(f.positions(), (rules::Positions{56, 56, 56, 56, 56}));
    QVERIFY(f.Timer1->isActive());
    // The form under test collects its error messages in this list; an empty list shows that the
    // stake was accepted.
    QVERIFY(f.errors.isEmpty());
}

void TestForm1::startDuringARaceBeginsAgain()
{
    TestForm &f = *m_form;
    f.Button1Click();
    // Twenty ticks by hand, enough to get the snails off their home position of 56. Without that
    // the comparison after the second start would prove nothing.
    for (int i = 0; i < 20; ++i)
        f.Timer1Timer();
    QVERIFY(f.positions() != (rules::Positions{56, 56, 56, 56, 56}));
    f.Button1Click();
    // A start in the middle of a race counts as another race; the broken-off one is not taken
    // back.
    QCOMPARE(RaceCount, 2);
    QCOMPARE(f.positions(), (rules::Positions{56, 56, 56, 56, 56}));
    QVERIFY(f.Timer1->isActive());
}

void TestForm1::tickMovesEachSnailByItsDrawnStep()
{
    TestForm &f = *m_form;
    f.Button1Click();
    // Set after the start, so that nothing the start does to the seed can change the draws. One
    // tick uses five of them, in lane order.
    MoveSeed = 0;  // draws 0, 0, 4, 1, 1, then 3, 1, 0, 1, 2
    f.Timer1Timer();
    QCOMPARE(Steps, (std::array<int, 5>{0, 0, 4, 1, 1}));
    // Each position is the old one plus the lane's step: lane 3 goes from 56 by 4 to 60, and in
    // the second tick by 0, so it stays at 60, while lane 1 goes from 56 by 3 to 59.
    QCOMPARE(f.positions(), (rules::Positions{56, 56, 60, 57, 57}));
    f.Timer1Timer();
    QCOMPARE(Steps, (std::array<int, 5>{3, 1, 0, 1, 2}));
    QCOMPARE(f.positions(), (rules::Positions{59, 57, 60, 58, 59}));
    // The seed left after the two ticks is fixed as well. One extra draw at the end of a tick
    // would leave the last positions right but fail here.
    QCOMPARE(MoveSeed, 1828254910u);
    QVERIFY(f.trackLinesShown());
}

void TestForm1::abortedRaceIgnoresLateTicks()
{
    TestForm &f = *m_form;
    f.Button1Click();
    f.Timer1Timer();
    f.Button11Click();
    QVERIFY(f.Aborted);
    // Positions, seed and steps are all kept, because a late tick must not even draw: a changed
    // seed would alter the course of the next race although no snail had moved.
    const auto before = f.positions();
    const auto seed = MoveSeed;
    const auto steps = Steps;
    for (int i = 0; i < 5; ++i)
        f.Timer1Timer();
    QCOMPARE(f.positions(), before);
    QCOMPARE(MoveSeed, seed);
    QCOMPARE(Steps, steps);
    QVERIFY(!f.Timer1->isActive());

    // Without a first tick no line is drawn either.
    TestForm fresh;
    // A second form is needed because the one in m_form has already had a tick and shows its
    // lines.
    fresh.Button11Click();
    fresh.Timer1Timer();
    QVERIFY(!fresh.trackLinesShown());
}

void TestForm1::finish_data()
{
    QTest::addColumn<int>("lane3");  // seed 0 moves lane 3 by 4 and lanes 4 and 5 by 1
    QTest::addColumn<bool>("finished");
    // Lane 3 moves by 4, so 461 ends at 465, exactly on the line, and the race goes on; 462 ends
    // at 466 and finishes it. The left edge has to be past the line, not merely on it.
    QTest::newRow("left edge on the line") << 461 << false;
    QTest::newRow("left edge one past the line") << 462 << true;
    QTest::newRow("well before the line") << 300 << false;
}

void TestForm1::finish()
{
    QFETCH(int, lane3);
    QFETCH(bool, finished);
    TestForm &f = *m_form;
    f.Button1Click();
    // The other lanes end at 100, 200, 401 and 451, all short of the line, so lane 3 alone decides
    // whether the race is over.
    f.placeSnails({100, 200, lane3, 400, 450});
    MoveSeed = 0;
    f.Timer1Timer();
    QCOMPARE(f.Image3->x(), lane3 + 4);
    QCOMPARE(f.Timer1->isActive(), !finished);
    // Finishing must not count the race a second time; the start has already done so.
    QCOMPARE(RaceCount, 1);
}

void TestForm1::raceRunsAboutTwoHundredTicks()
{
    TestForm &f = *m_form;
    for (std::uint32_t seed : {1u, 777u, 45296789u}) {
        f.Button1Click();
        MoveSeed = seed;
        int ticks = 0;
        // The limit of 1000 ticks keeps the test from hanging if a race never stops its timer; the
        // check on the tick count then reports it.
        while (f.Timer1->isActive() && ticks < 1000) {
            const auto before = f.positions();
            f.Timer1Timer();
            ++ticks;
            for (int k = 0; k < rules::Lanes; ++k)
                QVERIFY(f.positions()[k] >= before[k] && f.positions()[k] <= before[k] + 4);
        }
        // 410 pixels at two per tick on average.
        QVERIFY2(ticks > 150 && ticks < 260, qPrintable(QString::number(ticks)));
        const auto end = f.positions();
        // The race has to end in the very tick in which the first snail passes the line. Before
        // that tick none is beyond FinishLineX, and no step exceeds 4, so the leader can be at
        // most 4 past it.
        QVERIFY(*std::max_element(end.begin(), end.end()) > FinishLineX);
        QVERIFY(*std::max_element(end.begin(), end.end()) <= FinishLineX + 4);
    }
}

void TestForm1::preparationResetsWithoutCounting()
{
    TestForm &f = *m_form;
    f.Button1Click();
    f.Timer1Timer();
    f.Button11Click();
    // Leftovers of a race, put there by hand so that their removal can be seen. The abort above
    // also leaves Aborted set, which preparation has to clear.
    f.Ausgabe->setText(QStringLiteral("x"));
    f.Label12->setText(QStringLiteral("Gewonnen!"));
    f.Label18->show();

    QTest::mouseClick(f.Button3, Qt::LeftButton);
    QVERIFY(!f.Aborted);
    QCOMPARE(f.positions(), (rules::Positions{56, 56, 56, 56, 56}));
    QVERIFY(f.Ausgabe->text().isEmpty());
    QVERIFY(f.Label12->text().isEmpty());
    QVERIFY(f.Label18->isHidden());
    // Preparation puts back the snails and texts but leaves the track lines standing once a tick
    // has drawn them.
    QVERIFY(f.trackLinesShown());

    // Pause and resume run a race that was never started: no start is counted.
    QTest::mouseClick(f.Button5, Qt::LeftButton);
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    // This tick moves the snails only because preparation cleared Aborted; with the flag still set
    // it would be ignored.
    f.Timer1Timer();
    QVERIFY(f.positions() != (rules::Positions{56, 56, 56, 56, 56}));
    // The one race counted is the Button1Click() at the top; neither preparation nor resuming adds
    // to it.
    QCOMPARE(RaceCount, 1);
}

void TestForm1::trackLinesAppearWithTheRace()
{
    TestForm &f = *m_form;
    QVERIFY(!f.trackLinesShown());
    f.Button1Click();
    // Starting is not enough: the lines appear with the first tick.
    QVERIFY(!f.trackLinesShown());
    MoveSeed = 0;  // lane 3 steps by 4, so its picture covers the start line
    f.Timer1Timer();
    QVERIFY(f.trackLinesShown());

    // The lines stand above the snails and never take a click.
    QVERIFY(f.Image3->geometry().contains(StartLineX, 180));
    // childAt() passes over widgets that are transparent to the mouse. Image3 now covers x 60 to
    // 108 and y 160 to 208, so at this point the picture lies under the line and must be the one
    // found.
    QCOMPARE(f.childAt(StartLineX, 180), static_cast<QWidget *>(f.Image3));
}

void TestForm1::typedMoneyIsOverwritten()
{
    TestForm &f = *m_form;
    TotalCredit = 0;
    f.Edit3->clear();
    // What is typed into the money fields must not reach TotalCredit. The variable holds the
    // money, the field merely shows it, and the next start writes the field anew from the
    // variable.
    QTest::keyClicks(f.Edit3, QStringLiteral("999999"));
    QTest::keyClicks(f.Edit1, QStringLiteral("5"));
    QCOMPARE(TotalCredit, 0);
    f.Button1Click();
    QCOMPARE(f.Edit3->text(), moneyText(0));
}

void TestForm1::badStakeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("letters") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("decimal") << "1,5";
    // One more than the largest signed 32-bit integer, 2147483647.
    QTest::newRow("out of range") << "2147483648";
    QTest::newRow("trailing blank") << "100 ";
}

void TestForm1::badStakeText()
{
    QFETCH(QString, text);
    TestForm &f = *m_form;
    f.Button1Click();
    MoveSeed = 5;
    f.Timer1Timer();
    f.Button5Click();  // paused, so only the failed start may start the timer
    const auto positions = f.positions();
    // A successful start would set this to 0, as startPreparesARace() shows, so finding 300
    // afterwards proves that the failed start stopped before that step.
    RaceWinnings = 300;
    f.Label11->setText(QStringLiteral("Gewonnen!"));

    f.SpinEdit1->setText(text);
    QTest::mouseClick(f.Button1, Qt::LeftButton);

    QCOMPARE(f.errors, QStringList{QString::fromUtf8("'%1' ist kein gültiger Integerwert.").arg(text)});
    // What comes before reading the stake has happened ...
    QCOMPARE(RaceCount, 2);
    // The pause had left these two buttons the other way round, so the failed start did switch
    // them back, although no race is running.
    QVERIFY(f.Button5->isEnabled());
    QVERIFY(!f.Button6->isEnabled());
    QCOMPARE(f.Ausgabe->text(), QStringLiteral("Die Schnecken rennen..."));
    QVERIFY(f.Label11->text().isEmpty());
    // ... and nothing after it.
    QCOMPARE(Stake, 100);
    // The stake too is still the 100 read by the first, good start.
    QCOMPARE(RaceWinnings, 300);
    QCOMPARE(f.positions(), positions);
    QVERIFY(!f.Timer1->isActive());
}

void TestForm1::errorBoxIsTheGameTitledCriticalBox()
{
    // Unlike the form in m_form, which records its errors in a list, this one opens a real message
    // box.
    GameWindows<SeededForm> windows(Help::Without);
    QVERIFY(windows.show());
    SeededForm &real = windows.race;
    real.SpinEdit1->setText(QStringLiteral("zehn"));

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Must be in place before the start, because Button1Click() does not return while the box is
    // open. The box is examined inside the callback and its properties copied out, to be compared
    // after it has closed.
    NextMessageBox next([&](QMessageBox &box) {
        title = box.windowTitle();
        text = box.text();
        icon = box.icon();
        buttons = box.standardButtons();
    });
    real.Button1Click();  // returns once the box is dismissed
    QVERIFY2(next.answered(), qPrintable(next.failure()));
    QVERIFY(next.closedByOk());

    QCOMPARE(title, QStringLiteral("Kriechderby"));
    QCOMPARE(text, QString::fromUtf8("'zehn' ist kein gültiger Integerwert."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!real.Timer1->isActive());
    // The game goes on: the next start with a good stake runs.
    real.SpinEdit1->setText(QStringLiteral("100"));
    real.Button1Click();
    QVERIFY(real.Timer1->isActive());
}

void TestForm1::errorBoxShowsTheStakeAsTyped_data()
{
    // Read as rich text, these stakes would look different: "<b>5</b>" as a bold 5, "&lt;7" as
    // "<7", "&#65;" as "A", and "1<br>2" on two lines.
    QTest::addColumn<QString>("stake");
    QTest::newRow("bold markup") << "<b>5</b>";
    QTest::newRow("named entity") << "&lt;7";
    QTest::newRow("numeric entity") << "&#65;";
    QTest::newRow("line break tag") << "1<br>2";
    QTest::newRow("ampersand and angle brackets") << "5 & <6> 7";
    QTest::newRow("quotes") << "'5' \"6\"";
    // How the box shortens texts of every kind is tst_errorbox's; here, that
    // the window hands it the whole pasted stake in its own wording.
    QTest::newRow("5000 characters of markup") << QStringLiteral("<b>W</b>").repeated(625);
}

// What the player pasted comes back in the box letter for letter, and however
// long it is, the box fits the screen with its OK button on it.
void TestForm1::errorBoxShowsTheStakeAsTyped()
{
    QFETCH(QString, stake);
    GameWindows<SeededForm> windows(Help::Without);
    QVERIFY(windows.show());
    SeededForm &real = windows.race;
    // The stake goes through the clipboard and the keyboard, so the field's own input handling is
    // part of the test. Select All comes first so that the paste replaces the 100 already there.
    QApplication::clipboard()->setText(stake);
    real.SpinEdit1->setFocus();
    QTest::keySequence(real.SpinEdit1, QKeySequence::SelectAll);
    QTest::keySequence(real.SpinEdit1, QKeySequence::Paste);
    // Makes sure the field took the text unchanged; a difference found later is then the fault of
    // the message and not of the input.
    QCOMPARE(real.SpinEdit1->text(), stake);

    QString text, labelText;
    // The formats start as AutoText, which differs from the expected PlainText. If the label is
    // not found in the box, the comparison of labelFormat fails and the unset sizes are never
    // judged.
    Qt::TextFormat format = Qt::AutoText, labelFormat = Qt::AutoText;
    QRect box, screen, ok, label;
    bool okVisible = false;
    int inkWidth = -1, literalWidth = -1;
    NextMessageBox next([&](QMessageBox &shown) {
        text = shown.text();
        format = shown.textFormat();
        // The object name Qt gives to the label that holds a message box's text.
        if (auto *l = shown.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            labelText = l->text();
            labelFormat = l->textFormat();
            // The box, the screen, the button and the label are all brought to global coordinates,
            // since the checks at the end compare them with one another.
            label = QRect(l->mapToGlobal(QPoint(0, 0)), l->size());
            // A grab is in device pixels; the text is measured in the
            // window's own, which a scaled screen makes larger.
            const QImage grabbed = l->grab().toImage();
            // On a screen with a ratio of 2, ink 300 pixels wide in the grab counts as 150, the
            // unit in which horizontalAdvance() measures.
            inkWidth = qRound(inkExtent(grabbed).width() / grabbed.devicePixelRatio());
            literalWidth = l->fontMetrics().horizontalAdvance(l->text());
        }
        // The frame is included, so a title bar pushed off the screen fails the test too.
        box = shown.frameGeometry();
        screen = shown.screen()->availableGeometry();
        QAbstractButton *button = shown.button(QMessageBox::Ok);
        okVisible = button->isVisible();
        ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    });
    QTest::mouseClick(real.Button1, Qt::LeftButton);
    QVERIFY2(next.answered(), qPrintable(next.failure()));
    QVERIFY(next.closedByOk());

    const QString message = QString::fromUtf8("'%1' ist kein gültiger Integerwert.").arg(stake);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(labelFormat, Qt::PlainText);
    QCOMPARE(labelText, text);
    // The short stakes have to come back whole; the row of 5000 characters is the one that takes
    // the other branch.
    if (stake.size() < 100) {
        QCOMPARE(text, message);
    } else {
        // Too long for the screen: only the stake gave way, and the window's
        // wording stands whole around a start and an end of it.
        const QChar ellipsis(0x2026);
        const QString wordingEnd = QString::fromUtf8("' ist kein gültiger Integerwert.");
        // Exactly one ellipsis, checked first, because the text is split at it below.
        QCOMPARE(text.count(ellipsis), 1);
        QVERIFY2(text.startsWith(u'\'') && text.endsWith(wordingEnd), qPrintable(text));
        // With "'<b>W…W</b>' ist kein ...", the part before the ellipsis loses its opening quote
        // and gives "<b>W"; the part after it loses the closing wording and gives "W</b>". Both
        // must be non-empty, and the stake must begin with the one and end with the other.
        const QString stakeHead = text.section(ellipsis, 0, 0).mid(1);
        const QString stakeTail = text.section(ellipsis, 1, 1).chopped(wordingEnd.size());
        QVERIFY2(!stakeHead.isEmpty() && stake.startsWith(stakeHead), qPrintable(text));
        QVERIFY2(!stakeTail.isEmpty() && stake.endsWith(stakeTail), qPrintable(text));
    }
    const auto where = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QVERIFY2(screen.contains(box), qPrintable(where(box) + " on " + where(screen)));
    QVERIFY(okVisible);
    QVERIFY2(box.contains(ok), qPrintable(where(ok) + " in " + where(box)));
    QVERIFY2(screen.contains(ok), qPrintable(where(ok) + " on " + where(screen)));
    QVERIFY2(screen.contains(label), qPrintable(where(label) + " on " + where(screen)));
    // Limited to the short stakes, as a long text wraps and its ink no longer has the width of the
    // whole text. A tenth is allowed because ink and advance width differ by the blank margins of
    // the outer letters.
    if (stake.size() < 100) {
        // On one line, the ink spans the literal text: markup taken as such
        // would draw far less ("5" for "<b>5</b>"), an entity one character.
        QVERIFY2(qAbs(inkWidth - literalWidth) <= literalWidth / 10,
                 qPrintable(QStringLiteral("ink %1, text %2").arg(inkWidth).arg(literalWidth)));
    }
}

void TestForm1::quitClosesTheWindow()
{
    // Visibility is checked without waiting, so the window has to be closed by the time the click
    // returns.
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
