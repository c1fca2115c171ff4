/*
 * Checks how a finished race is settled: places, messages, winnings, running total, and the rerun
 * that follows a tie. Most tests put the snails at chosen positions with raceTo or judgeAt and
 * then compare the labels with the globals RaceWinnings, TotalCredit, RaceCount and Stake; two let
 * Timer1Timer find the finish from a chosen MoveSeed. Positions grow towards the finish, so the
 * largest one wins. Several tests press start, pause and resume in unusual orders to show that a
 * race is paid once and from zero. init and cleanup give each data row its own window.
 */
#include "formfixture.h"

#include "controls/radiogroup.h"
#include "controls/spinedit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <numeric>

namespace {

// The list may hold no more entries than the array, since the copy does not check the target's
// size. A shorter list would leave the remaining lanes at 0.
rules::Positions toPositions(const QList<int> &list)
{
    rules::Positions at{};
    std::copy(list.begin(), list.end(), at.begin());
    return at;
}

} // namespace

// Six bets are settled per race: one on the winner and one on the place of each snail. A bet that
// comes true adds one stake, a lost one takes nothing away, so a race pays between zero and six
// stakes.
class TestEvaluation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyOrderOfTheField_data();
    void everyOrderOfTheField();
    void examples_data();
    void examples();
    void tie_data();
    void tie();
    void tieFoundByTheFinishingTick();
    void invalidMessageStaysThroughAChainOfReruns();
    void rerunMeetingABadStakeStops();
    void raceWithoutStartSettlesFromZero();
    void raceAfterAFailedStartSettlesFromZero();
    void finishedFieldIsNotRunOnOrPaidTwice_data();
    void finishedFieldIsNotRunOnOrPaidTwice();
    void totalNeverWraps_data();
    void totalNeverWraps();
    void unselectedBetIsNeitherWonNorLost();
    void totalIsTheSumOfTheRaces();

private:
    WindowsPerTest<> m_form{Help::Without};
};

void TestEvaluation::init()
{
    QVERIFY(m_form.start());
}

void TestEvaluation::cleanup()
{
    m_form.stop();
}

void TestEvaluation::everyOrderOfTheField_data()
{
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QList<int>>("places");
    // The order must begin sorted: next_permutation steps upwards and returns false after the last
    // order, which gives all 120 rows. For order 2, 0, 1, 3, 4 lane 3 stands at 470 in place 1,
    // lane 1 at 463 in place 2, and the last lane at 442. The gap of 7 keeps ties out.
    QList<int> order{0, 1, 2, 3, 4};  // order[p] = lane in place p + 1
    do {
        QList<int> positions(5), places(5);
        for (int p = 0; p < 5; ++p) {
            positions[order[p]] = 470 - 7 * p;
            places[order[p]] = p + 1;
        }
        QTest::addRow("lanes %d%d%d%d%d from the front", order[0] + 1, order[1] + 1, order[2] + 1, order[3] + 1,
                      order[4] + 1)
            << positions << places;
    } while (std::next_permutation(order.begin(), order.end()));
}

void TestEvaluation::everyOrderOfTheField()
{
    QFETCH(QList<int>, positions);
    QFETCH(QList<int>, places);
    TestForm &f = *m_form;
    f.raceTo(toPositions(positions));

    // The default bets: snail 1 to win, snail k on place k. Each bet that
    // comes true pays the stake of 100.
    const int winner = int(places.indexOf(1)) + 1;
    QString message = QStringLiteral("Schnecke %1 hat gewonnen.").arg(winner);
    if (winner == 1)
        message += QStringLiteral(" Sie hatten recht!");
    QCOMPARE(f.Ausgabe->text(), message);
    // The winner bet and the bet on place 1 are separate, so a win of snail 1 pays twice. Lane
    // order gives 100 + 5 * 100 = 600; with only lanes 1 and 2 swapped the winner bet and two
    // places are lost, which leaves 300.
    qint64 winnings = winner == 1 ? 100 : 0;
    for (int k = 0; k < 5; ++k) {
        QVERIFY(!f.placeLabels[k]->isHidden());
        QCOMPARE(f.placeLabels[k]->text(), QStringLiteral("Platz %1 ").arg(places[k]));
        // The whole text, trailing blank included, fits the label.
        QVERIFY(f.placeLabels[k]->width() >= f.placeLabels[k]->fontMetrics().horizontalAdvance(f.placeLabels[k]->text()));
        const bool won = places[k] == k + 1;
        QCOMPARE(f.resultLabels[k]->text(), won ? QStringLiteral("Gewonnen!") : QStringLiteral("Verloren!"));
        winnings += won ? 100 : 0;
    }
    QCOMPARE(RaceWinnings, winnings);
    QCOMPARE(TotalCredit, winnings);
    QCOMPARE(f.Edit1->text(), moneyText(winnings));
    QVERIFY(!f.RerunPending);
    QVERIFY(!f.Button5->isEnabled());
    QVERIFY(!f.Timer1->isActive());
}

void TestEvaluation::examples_data()
{
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QString>("stake");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<qint64>("winnings");
    const QString won = QStringLiteral("Gewonnen!"), lost = QStringLiteral("Verloren!");
    QTest::newRow("field in lane order, default bets")
        << QList{470, 460, 450, 440, 430} << "100" << "Schnecke 1 hat gewonnen. Sie hatten recht!"
        << QStringList{won, won, won, won, won} << qint64(600);
    QTest::newRow("field reversed, default bets")
        << QList{430, 440, 450, 460, 470} << "100" << "Schnecke 5 hat gewonnen."
        << QStringList{lost, lost, won, lost, lost} << qint64(100);
    // A negative stake is accepted and turns a win into a loss: six bets come true at -50 each,
    // which makes -300.
    QTest::newRow("negative stake")
        << QList{470, 460, 450, 440, 430} << "-50" << "Schnecke 1 hat gewonnen. Sie hatten recht!"
        << QStringList{won, won, won, won, won} << qint64(-300);
    // $10 is hexadecimal for 16. Lane 3 comes third and lane 5 fifth, so two bets pay 2 * 16 = 32.
    QTest::newRow("hex stake, one place right")
        << QList{440, 470, 450, 460, 430} << "$10" << "Schnecke 2 hat gewonnen."
        << QStringList{lost, lost, won, lost, won} << qint64(32);
}

void TestEvaluation::examples()
{
    QFETCH(QList<int>, positions);
    QFETCH(QString, stake);
    QFETCH(QString, message);
    QFETCH(QStringList, results);
    QFETCH(qint64, winnings);
    TestForm &f = *m_form;
    TotalCredit = 1000;
    f.raceTo(toPositions(positions), stake);

    QCOMPARE(f.Ausgabe->text(), message);
    for (int k = 0; k < 5; ++k)
        QCOMPARE(f.resultLabels[k]->text(), results[k]);
    QCOMPARE(RaceWinnings, winnings);
    QCOMPARE(TotalCredit, 1000 + winnings);
    QCOMPARE(f.Edit1->text(), moneyText(winnings));
    QCOMPARE(f.Edit3->text(), moneyText(1000 + winnings));
}

// Two equal positions anywhere in the field make the race invalid, not just a tie for the first
// place.
void TestEvaluation::tie_data()
{
    QTest::addColumn<QList<int>>("positions");
    QTest::newRow("at the front") << QList{470, 470, 450, 440, 430};
    QTest::newRow("in the middle, clear winner") << QList{470, 400, 380, 380, 300};
    QTest::newRow("at the back") << QList{470, 460, 450, 300, 300};
    QTest::newRow("first and last lane") << QList{300, 470, 460, 450, 300};
}

void TestEvaluation::tie()
{
    QFETCH(QList<int>, positions);
    TestForm &f = *m_form;
    f.raceTo({470, 460, 450, 440, 430});  // a won race first, so there is something to keep
    const qint64 total = TotalCredit;
    const QString edit1 = f.Edit1->text(), edit3 = f.Edit3->text();
    const int starts = RaceCount;

    f.raceTo(toPositions(positions));

    // A tie pays nothing and starts the next race by itself. The money fields keep what the race
    // before it left, while places and results are cleared because the rerun is already under way.
    QCOMPARE(f.Ausgabe->text(), InvalidRaceText);
    QVERIFY(f.RerunPending);
    QCOMPARE(RaceCount, starts + 2);  // the start above and the rerun
    QVERIFY(f.Timer1->isActive());
    QVERIFY(f.Button5->isEnabled());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(f.positions(), (rules::Positions{56, 56, 56, 56, 56}));
    QCOMPARE(TotalCredit, total);
    QCOMPARE(f.Edit1->text(), edit1);
    QCOMPARE(f.Edit3->text(), edit3);
    for (int k = 0; k < 5; ++k) {
        QVERIFY(f.placeLabels[k]->isHidden());
        QVERIFY(f.resultLabels[k]->text().isEmpty());
    }
}

void TestEvaluation::tieFoundByTheFinishingTick()
{
    TestForm &f = *m_form;
    f.Button1Click();
    // Seed 0 steps the lanes by 0, 0, 4, 1, 1: lane 3 finishes, lanes 4 and 5 tie.
    f.placeSnails({100, 200, 462, 300, 300});
    // Set after the start, directly before the tick, so that the steps are sure to come from this
    // seed. The tick moves the field to 100, 200, 466, 301, 301: lane 3 is over the finish, and
    // the tie behind it still voids the race.
    MoveSeed = 0;
    f.Timer1Timer();
    QCOMPARE(f.Ausgabe->text(), InvalidRaceText);
    QCOMPARE(RaceCount, 2);
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(f.positions(), (rules::Positions{56, 56, 56, 56, 56}));
    QVERIFY(f.trackLinesShown());
}

void TestEvaluation::invalidMessageStaysThroughAChainOfReruns()
{
    TestForm &f = *m_form;
    f.Button1Click();
    for (int i = 0; i < 3; ++i) {
        f.judgeAt({470, 470, 100, 200, 300});
        QCOMPARE(f.Ausgabe->text(), InvalidRaceText);
        // A few ticks of the rerun do not replace the message either.
        f.Timer1Timer();
        QCOMPARE(f.Ausgabe->text(), InvalidRaceText);
    }
    // One start by hand and three reruns. Every rerun counts as a race of its own.
    QCOMPARE(RaceCount, 4);
    f.judgeAt({470, 460, 450, 440, 430});
    QCOMPARE(f.Ausgabe->text(), QStringLiteral("Schnecke 1 hat gewonnen. Sie hatten recht!"));
    QVERIFY(!f.RerunPending);
    // The next start shows the running message again.
    f.Button1Click();
    QCOMPARE(f.Ausgabe->text(), QStringLiteral("Die Schnecken rennen..."));
}

void TestEvaluation::rerunMeetingABadStakeStops()
{
    TestForm &f = *m_form;
    f.Button1Click();
    // The stake is changed after the start has read it, so the rerun is the first to meet the bad
    // text. That rerun still counts, but it fails before it puts the snails back or starts the
    // timer, which leaves the tied field in view.
    f.SpinEdit1->setText(QStringLiteral("viel"));
    f.judgeAt({470, 470, 100, 200, 300});

    QCOMPARE(f.errors, QStringList{QString::fromUtf8("'viel' ist kein gültiger Integerwert.")});
    QCOMPARE(f.Ausgabe->text(), InvalidRaceText);
    QVERIFY(!f.Timer1->isActive());
    QCOMPARE(RaceCount, 2);
    QCOMPARE(f.positions(), (rules::Positions{470, 470, 100, 200, 300}));
}

void TestEvaluation::raceWithoutStartSettlesFromZero()
{
    TestForm &f = *m_form;
    f.raceTo({470, 460, 450, 440, 430});  // pays 600
    QCOMPARE(TotalCredit, 600);

    // Vorbereitung, then pause and resume, runs a race nobody started.
    f.Button3Click();
    f.Button5Click();
    f.Button6Click();
    // The 600 of the first race must not flow into this one: RaceWinnings has to be 100, not 700.
    // As no start took place, RaceCount stays at 1 and the stake is still the 100 read before.
    f.judgeAt({430, 440, 450, 460, 470});  // pays one stake, the third place

    QCOMPARE(RaceWinnings, 100);
    QCOMPARE(TotalCredit, 700);
    QCOMPARE(f.Edit1->text(), moneyText(100));
    QCOMPARE(f.Edit3->text(), moneyText(700));
    QCOMPARE(RaceCount, 1);
    QCOMPARE(Stake, 100);
}

void TestEvaluation::raceAfterAFailedStartSettlesFromZero()
{
    TestForm &f = *m_form;
    f.raceTo({470, 460, 450, 440, 430});  // pays 600
    f.SpinEdit1->setText(QStringLiteral("x"));
    f.Button1Click();  // fails on the stake, but leaves pause enabled
    QCOMPARE(f.errors.size(), 1);
    f.Button5Click();
    f.Button6Click();
    // Lanes 4 and 5 have swapped places, so the winner bet and places 1 to 3 pay 400. Were the
    // earlier 600 still counted in, RaceWinnings would be 1000 and the total 1600.
    f.judgeAt({470, 460, 450, 430, 440});  // winner and three places right
    QCOMPARE(RaceWinnings, 400);
    QCOMPARE(TotalCredit, 1000);
}

void TestEvaluation::finishedFieldIsNotRunOnOrPaidTwice_data()
{
    QTest::addColumn<QList<int>>("finish");
    QTest::newRow("after a valid race") << QList{470, 460, 450, 440, 430};
    QTest::newRow("after an invalid race whose rerun failed") << QList{469, 469, 450, 440, 430};
}

void TestEvaluation::finishedFieldIsNotRunOnOrPaidTwice()
{
    QFETCH(QList<int>, finish);
    TestForm &f = *m_form;
    f.Button1Click();
    f.SpinEdit1->setText(QStringLiteral("kaputt"));
    // In the tied row the rerun already fails in here on the bad stake. In the valid row the race
    // is paid here, and the total read further down includes that payment.
    f.judgeAt(toPositions(finish));
    f.Button1Click();  // fails on the stake and leaves the finished field standing
    const qint64 total = TotalCredit;
    const QString message = f.Ausgabe->text();

    QVERIFY(f.Button5->isEnabled());
    f.Button5Click();
    f.Button6Click();
    // Resuming does start the timer, even over a finished field. It is the next tick that notices
    // the finish, stops the timer and disables both buttons without moving a snail or paying
    // again.
    QVERIFY(f.Timer1->isActive());
    f.Timer1Timer();

    QCOMPARE(f.positions(), toPositions(finish));
    QCOMPARE(TotalCredit, total);
    QCOMPARE(f.Ausgabe->text(), message);
    QVERIFY(!f.Timer1->isActive());
    QVERIFY(!f.Button5->isEnabled());
    QVERIFY(!f.Button6->isEnabled());
}

void TestEvaluation::totalNeverWraps_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("stake");
    QTest::addColumn<qint64>("expected");
    // Every row wins all six bets, so the total changes by six stakes: 2147483000 + 6 * 1000 =
    // 2147489000, beyond the 32-bit range. The next row needs the product itself in 64 bits, as 6
    // * 2147483647 = 12884901882. The last two rows stop at the limits of qint64.
    QTest::newRow("past 32 bits") << qint64(2147483000) << "1000" << qint64(2147489000);
    QTest::newRow("six largest stakes") << qint64(0) << "2147483647" << qint64(12884901882);
    QTest::newRow("below 32 bits") << qint64(-2147483000) << "-1000" << qint64(-2147489000);
    QTest::newRow("saturates at the top") << std::numeric_limits<qint64>::max() - 10 << "1000"
                                          << std::numeric_limits<qint64>::max();
    QTest::newRow("saturates at the bottom") << std::numeric_limits<qint64>::min() + 10 << "-1000"
                                             << std::numeric_limits<qint64>::min();
}

void TestEvaluation::totalNeverWraps()
{
    QFETCH(qint64, total);
    QFETCH(QString, stake);
    QFETCH(qint64, expected);
    TotalCredit = total;
    m_form->raceTo({470, 460, 450, 440, 430}, stake);
    QCOMPARE(TotalCredit, expected);
    QCOMPARE(m_form->Edit3->text(), moneyText(expected));
}

void TestEvaluation::unselectedBetIsNeitherWonNorLost()
{
    TestForm &f = *m_form;
    // Index -1 means that nothing is selected. Two of the six bets drop out, so a field in lane
    // order pays 400 instead of 600, and the message lacks its second sentence although snail 1
    // wins.
    f.RadioGroup1->setItemIndex(-1);
    f.RadioGroup4->setItemIndex(-1);
    f.Button1Click();
    // Written after the start, because a start clears the result labels. The text surviving the
    // settlement shows that a missing bet leaves its label alone.
    f.Label12->setText(QStringLiteral("unchanged"));
    f.judgeAt({470, 460, 450, 440, 430});
    QCOMPARE(f.Ausgabe->text(), QStringLiteral("Schnecke 1 hat gewonnen."));
    QCOMPARE(f.Label12->text(), QStringLiteral("unchanged"));
    QCOMPARE(RaceWinnings, 400);
}

void TestEvaluation::totalIsTheSumOfTheRaces()
{
    TestForm &f = *m_form;
    qint64 sum = 0;
    const std::uint32_t seeds[] = {1, 2, 3, 42, 4711, 99999, 123456789, 0xDEADBEEF};
    for (std::uint32_t seed : seeds) {
        // The stake lies between 50 and 249, so it is never zero and the remainder by Stake below
        // is defined. Seed 42 gives a stake of 92 and a bet on index 2, which is snail 3.
        f.SpinEdit1->setText(QString::number(50 + seed % 200));
        f.RadioGroup1->setItemIndex(int(seed % 5));
        f.Button1Click();
        MoveSeed = seed;
        int ticks = 0;
        // The timer is driven by hand, without waiting for real time. The limit on ticks turns a
        // race that never ends into a failed check instead of a hanging test.
        while (f.Timer1->isActive() && ticks++ < 100000)
            f.Timer1Timer();
        // Reruns of invalid races happen inside the ticks; what ends is a valid race.
        QVERIFY(!f.Timer1->isActive());
        QVERIFY(!f.RerunPending);
        QVERIFY(RaceWinnings >= 0 && RaceWinnings <= 6 * Stake);
        QCOMPARE(RaceWinnings % Stake, 0);
        // The sum runs on over all seeds in the same window, so winnings lost, paid twice or
        // carried over in one race show up in the comparison for that seed.
        sum += RaceWinnings;
        QCOMPARE(TotalCredit, sum);
        QCOMPARE(f.Edit1->text(), moneyText(RaceWinnings));
        QCOMPARE(f.Edit3->text(), moneyText(sum));
    }
}

QTEST_MAIN(TestEvaluation)
#include "tst_evaluation.moc"
