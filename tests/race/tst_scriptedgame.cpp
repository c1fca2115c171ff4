#include "formfixture.h"

#include "controls/spinedit.h"

#include <QLabel>

#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>

// Whole sessions played through the window from start-up to closing it.
// `make memcheck` runs this program under valgrind, so every function here is
// also a memory check of everything the session touches: a session through
// another window (such as the help window) belongs here as a function of its own.
class TestScriptedGame : public QObject
{
    Q_OBJECT

private slots:
    void raceToTheFinish();
    void raceBehindHelpAndCheat();
};

void TestScriptedGame::raceToTheFinish()
{
    GameWindows windows(Help::Without);
    QVERIFY(windows.show());
    TestForm &form = windows.race;
    QTest::mouseClick(form.Button3, Qt::LeftButton);

    // A stake that is no number first: the error path must leave nothing behind.
    form.SpinEdit1->setText(QStringLiteral("zehn"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.errors.size(), 1);
    QVERIFY(!form.Timer1->isActive());

    form.SpinEdit1->setText(QString());
    QTest::keyClicks(form.SpinEdit1, QStringLiteral("250"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(Stake, 250);
    QVERIFY(form.Timer1->isActive());
    MoveSeed = 45296789;

    int ticks = 0;
    for (; ticks < 20; ++ticks)
        form.Timer1Timer();
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    QVERIFY(!form.Timer1->isActive());
    QTest::mouseClick(form.Button6, Qt::LeftButton);

    // A race takes about two hundred ticks; the bound only stops a script
    // whose race never ends.
    while (form.Timer1->isActive() && ticks < 1000) {
        form.Timer1Timer();
        ++ticks;
    }
    QVERIFY(!form.Timer1->isActive());
    const auto end = form.positions();
    QVERIFY(*std::max_element(end.begin(), end.end()) > FinishLineX);
    QCOMPARE(form.errors.size(), 1);
    QVERIFY(form.Ausgabe->text().contains(QStringLiteral("hat gewonnen.")));

    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QVERIFY(!form.isVisible());
}

void TestScriptedGame::raceBehindHelpAndCheat()
{
    GameWindows windows(Help::With);
    QVERIFY(windows.show());
    TestForm &form = windows.race;
    TForm2 &help = *windows.help;

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    MoveSeed = 4711;
    QVERIFY(windows.openHelp());
    for (int ticks = 0; form.Timer1->isActive() && ticks < 5000; ++ticks)
        form.Timer1Timer();
    QVERIFY(!form.Timer1->isActive());
    QVERIFY(form.Ausgabe->text().contains(QStringLiteral("hat gewonnen.")));
    help.close();
    QVERIFY(form.isEnabled());

    QTest::mouseDClick(&form, Qt::LeftButton, {}, QPoint(560, 300));
    form.SpinEdit1->setText(wrongCheatCode());
    QTest::mouseClick(form.Button7, Qt::LeftButton);
    QVERIFY(form.CheatLocked);

    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(TestScriptedGame)
#include "tst_scriptedgame.moc"
