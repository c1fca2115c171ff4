/*
 * Checks the hidden cheat of the race window with synthetic mouse events: a double click on free
 * background reveals Button7, and pressing it reads SpinEdit1 as a code and sets either
 * CheatActive or CheatLocked. init starts the window before every data row and cleanup stops it,
 * so that each row begins with the cheat still on offer. Tests that need a credit or a race count
 * write the globals TotalCredit and RaceCount first and press the button afterwards. The press
 * goes through pressCheat, which reveals the button through doubleClickBackground, and flags,
 * caption, message and credit are compared last.
 */
#include "formfixture.h"

#include "cheatcode.h"
#include "controls/radiogroup.h"
#include "controls/spinedit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>


namespace {

// At exactly 100 races the Master caption replaces both Right and Wrong. The two messages depend
// on the code alone, so a wrong code at 100 races shows Master together with WrongMessage.
const QString Right = QString::fromUtf8("Kriechderby - Ich weiß nicht, warum du schummeln musst ...");
const QString Wrong = QStringLiteral("Kriechderby - Wer will hier denn wohl schummeln?");
const QString Master = QStringLiteral("Kriechderby - Der Meister der Kriechderby");
const QString RightMessage = QStringLiteral("Barnabo hat dir ja anscheinend erlaubt zu cheaten.");
const QString WrongMessage = QStringLiteral("DU darfst nicht schummeln!");

} // namespace

// One press decides the cheat for good: after it a double click no longer brings Button7 back,
// whether the code was right or wrong. Only the right code lets a click on a snail place the
// winner bet.
class TestCheat : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stateTable_data();
    void stateTable();
    void doubleClickOnlyOnBackground_data();
    void doubleClickOnlyOnBackground();
    void cheatButton_data();
    void cheatButton();
    void rerunsCountTowardsTheMaster();
    void bonusSaturates();

private:
    void pressCheat(const QString &stakeText);
    void doubleClickBackground();

    WindowsPerTest<> m_form{Help::Without};
};

void TestCheat::init()
{
    QVERIFY(m_form.start());
}

void TestCheat::cleanup()
{
    m_form.stop();
}

void TestCheat::doubleClickBackground()
{
    // The point must stay clear of every control, because a double click on one leaves Button7
    // hidden. The free background row of doubleClickOnlyOnBackground_data guards this same point.
    QTest::mouseDClick(m_form.get(), Qt::LeftButton, {}, QPoint(560, 300));
}

void TestCheat::pressCheat(const QString &stakeText)
{
    doubleClickBackground();
    // A failed check returns from this helper only; the calling test runs on with the failure
    // recorded. It also means the helper works once per window, since the press uses up the offer.
    QVERIFY(!m_form->Button7->isHidden());
    m_form->SpinEdit1->setText(stakeText);
    QTest::mouseClick(m_form->Button7, Qt::LeftButton);
}

void TestCheat::stateTable_data()
{
    QTest::addColumn<QString>("code");  // empty: cheat button never pressed
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("doubleClickReveals");
    QTest::addColumn<bool>("snailClickBets");
    QTest::newRow("offered") << QString() << false << false << true << false;
    QTest::newRow("active") << QString::number(CheatCode) << false << true << false << true;
    QTest::newRow("locked") << wrongCheatCode() << true << false << false << false;
}

void TestCheat::stateTable()
{
    QFETCH(QString, code);
    QFETCH(bool, locked);
    QFETCH(bool, active);
    QFETCH(bool, doubleClickReveals);
    QFETCH(bool, snailClickBets);
    TestForm &f = *m_form;
    if (!code.isEmpty())
        pressCheat(code);
    QCOMPARE(f.CheatLocked, locked);
    QCOMPARE(f.CheatActive, active);
    QVERIFY(f.Button7->isHidden());

    // The default bet is index 0. Lane 3 comes first so that a working click has to move the index
    // away from 0, and lane 0 next shows that it can move back. Without the cheat the index stays
    // 0 through all three clicks.
    for (int k : {3, 0, 4}) {
        QTest::mouseClick(f.lanes[k], Qt::LeftButton);
        QCOMPARE(f.RadioGroup1->itemIndex(), snailClickBets ? k : 0);
    }
    doubleClickBackground();
    QCOMPARE(!f.Button7->isHidden(), doubleClickReveals);
}

void TestCheat::doubleClickOnlyOnBackground_data()
{
    QTest::addColumn<QString>("target");  // object under the double click; empty: background
    QTest::addColumn<QPoint>("at");
    QTest::newRow("free background") << QString() << QPoint(560, 300);
    QTest::newRow("background beside the lanes") << QString() << QPoint(10, 200);
    QTest::newRow("on a track line") << QString() << QPoint(FinishLineX, 200);
    QTest::newRow("snail picture") << "Image3" << QPoint(80, 185);
    QTest::newRow("lane number") << "Label2" << QPoint(34, 126);
    QTest::newRow("stake heading") << "Label7" << QPoint(640, 230);
    QTest::newRow("euro sign") << "Label9" << QPoint(707, 246);
    QTest::newRow("message line") << "Ausgabe" << QPoint(200, 342);
    QTest::newRow("result label") << "Label12" << QPoint(300, 478);
    QTest::newRow("footer") << "Label15" << QPoint(60, 510);
    QTest::newRow("winner group frame") << "RadioGroup1" << QPoint(700, 52);
    QTest::newRow("place group, between items") << "RadioGroup3" << QPoint(240, 370);
    QTest::newRow("radio item") << "RadioGroup4" << QPoint(280, 400);
    QTest::newRow("money field") << "Edit1" << QPoint(650, 290);
    QTest::newRow("stake field") << "SpinEdit1" << QPoint(645, 250);
    QTest::newRow("enabled button") << "Button8" << QPoint(580, 28);
    QTest::newRow("disabled button") << "Button6" << QPoint(400, 28);
}

void TestCheat::doubleClickOnlyOnBackground()
{
    QFETCH(QString, target);
    QFETCH(QPoint, at);
    TestForm &f = *m_form;
    // childAt finds the innermost widget, for a radio item the button inside its group, so the
    // loop climbs to the direct child of the window, whose name the row gives. Comparing it first
    // proves that the point still lies on the intended control after a change of layout.
    QWidget *hit = f.childAt(at);
    while (hit && hit->parentWidget() != &f)
        hit = hit->parentWidget();
    QCOMPARE(hit ? hit->objectName() : QString(), target);

    // Sent to the innermost control there: whatever it ignores travels on to
    // the window.
    QWidget *inner = f.childAt(at);
    // On bare background there is no inner widget, and only the double click on the window itself
    // is sent. This step has to come first, as that later click may reveal the button.
    if (inner) {
        QTest::mouseDClick(inner, Qt::LeftButton, {}, inner->mapFrom(&f, at));
        QVERIFY(f.Button7->isHidden());
    }
    // Sent to the window itself at that point.
    QTest::mouseDClick(&f, Qt::LeftButton, {}, at);
    QCOMPARE(!f.Button7->isHidden(), target.isEmpty());
}

void TestCheat::cheatButton_data()
{
    QTest::addColumn<QString>("stakeText");
    QTest::addColumn<int>("raceCount");
    QTest::addColumn<bool>("right");
    QTest::addColumn<qint64>("bonus");
    QTest::addColumn<QString>("caption");
    const QString code = QString::number(CheatCode);
    // The right code is worth 100000 and the hundredth race 1000000, independently of each other:
    // both together give 1100000, a wrong code at 100 races still gives 1000000, and 99 or 101
    // races add nothing. Text that is no integer, such as abc or the code with .0 behind it, is
    // taken as a wrong code and raises no error.
    QTest::newRow("right code") << code << 0 << true << qint64(100000) << Right;
    QTest::newRow("right code in hex") << "$" + QString::number(CheatCode, 16) << 3 << true << qint64(100000) << Right;
    QTest::newRow("right code after blanks") << "  " + code << 7 << true << qint64(100000) << Right;
    QTest::newRow("wrong code") << wrongCheatCode() << 0 << false << qint64(0) << Wrong;
    QTest::newRow("empty counts as zero") << "" << 0 << false << qint64(0) << Wrong;
    QTest::newRow("letters count as zero") << "abc" << 0 << false << qint64(0) << Wrong;
    QTest::newRow("code with a decimal part") << code + ".0" << 0 << false << qint64(0) << Wrong;
    QTest::newRow("right code, 100 races") << code << 100 << true << qint64(1100000) << Master;
    QTest::newRow("wrong code, 100 races") << wrongCheatCode() << 100 << false << qint64(1000000) << Master;
    QTest::newRow("right code, 99 races") << code << 99 << true << qint64(100000) << Right;
    QTest::newRow("wrong code, 101 races") << wrongCheatCode() << 101 << false << qint64(0) << Wrong;
}

void TestCheat::cheatButton()
{
    QFETCH(QString, stakeText);
    QFETCH(int, raceCount);
    QFETCH(bool, right);
    QFETCH(qint64, bonus);
    QFETCH(QString, caption);
    TestForm &f = *m_form;
    TotalCredit = 250;
    RaceCount = raceCount;
    const QString shownTotal = f.Edit3->text();

    pressCheat(stakeText);

    QVERIFY(f.Button7->isHidden());
    QCOMPARE(f.CheatActive, right);
    QCOMPARE(f.CheatLocked, !right);
    QCOMPARE(TotalCredit, 250 + bonus);
    QCOMPARE(f.windowTitle(), caption);
    QCOMPARE(f.Ausgabe->text(), right ? RightMessage : WrongMessage);
    // The press puts a usable stake back. With a text such as abc left in the field, the start
    // below would fail on the stake.
    QCOMPARE(f.SpinEdit1->text(), QStringLiteral("100"));
    // The bonus shows with the next start, not at once.
    QCOMPARE(f.Edit3->text(), shownTotal);
    f.Button1Click();
    QCOMPARE(f.Edit3->text(), moneyText(250 + bonus));
}

void TestCheat::rerunsCountTowardsTheMaster()
{
    TestForm &f = *m_form;
    // Each start counts at once, even though none of these races is run to its end.
    for (int i = 0; i < 99; ++i)
        f.Button1Click();
    QCOMPARE(RaceCount, 99);
    f.judgeAt({470, 470, 100, 200, 300});  // invalid: its rerun is the hundredth start
    QCOMPARE(RaceCount, 100);

    TotalCredit = 0;
    pressCheat(wrongCheatCode());
    QCOMPARE(TotalCredit, 1000000);
    QCOMPARE(f.windowTitle(), Master);
}

void TestCheat::bonusSaturates()
{
    // With 5 left below the maximum, the bonus of 1100000 would overflow. The credit has to stop
    // at the largest value instead of wrapping to a negative one.
    TotalCredit = std::numeric_limits<qint64>::max() - 5;
    RaceCount = 100;
    pressCheat(QString::number(CheatCode));
    QCOMPARE(TotalCredit, std::numeric_limits<qint64>::max());
}

QTEST_MAIN(TestCheat)
#include "tst_cheat.moc"
