/*
 * Checks the game's rules as plain functions, without a window: drawing steps, seeding from the
 * time, reading whole numbers, money, ranking and settling bets. Most tests are tables, where a
 * data function lists inputs with the expected results and the test of the same name runs once per
 * row. No state is kept between tests, so they can run alone or in any order. Generator values are
 * fixed numbers, so a change to the sequence of draws shows up here at once.
 */
#include "rules/evaluation.h"
#include "rules/money.h"
#include "rules/movegen.h"
#include "rules/wholenumber.h"
#include "wholenumberreference.h"

#include <QtTest>

#include <algorithm>
#include <limits>

using Money = rules::Money;
constexpr qint64 MoneyMax = std::numeric_limits<qint64>::max();
constexpr qint64 MoneyMin = std::numeric_limits<qint64>::min();

class TestRules : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds the table by its name, the test's name plus _data, so the two must be renamed
    // together.
    void drawSequence_data();
    void drawSequence();
    void drawIsUniformOverManyRaces();
    void seedFromTime_data();
    void seedFromTime();

    void parseWholeNumber_data();
    void parseWholeNumber();

    void moneyText_data();
    void moneyText();
    void addMoney_data();
    void addMoney();

    void rank_data();
    void rank();
    void settle_data();
    void settle();
    void settleWithoutSelection();
};

void TestRules::drawSequence_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<quint32>("seedAfter");
    // The last column is the generator's state after all ten draws, not after the first.
    QTest::newRow("zero seed") << 0u << QList{0, 0, 4, 1, 1, 3, 1, 0, 1, 2} << 1828254910u;
    // The first nine steps are those of the row above from its second on, so one draw turns state
    // 0 into state 1.
    QTest::newRow("seed one is zero's sequence one draw on") << 1u << QList{0, 4, 1, 1, 3, 1, 0, 1, 2, 0} << 352239543u;
    QTest::newRow("all bits set wraps") << 0xFFFFFFFFu << QList{4, 1, 2, 0, 4, 0, 2, 4, 1, 3} << 3304270277u;
    // The same seed that seedFromTime() must give for 12:34:56.789 further down.
    QTest::newRow("a time of day") << 45296789u << QList{2, 1, 1, 0, 3, 2, 0, 2, 4, 0} << 357950379u;
}

void TestRules::drawSequence()
{
    QFETCH(quint32, seed);
    QFETCH(QList<int>, steps);
    QFETCH(quint32, seedAfter);
    // draw() advances this variable on each call, so the draws form one sequence.
    std::uint32_t state = seed;
    QList<int> drawn;
    for (qsizetype i = 0; i < steps.size(); ++i)
        drawn.append(static_cast<int>(rules::draw(state, rules::StepRange)));
    QCOMPARE(drawn, steps);
    // Steps take only a few values and could agree by chance; the full 32-bit state shows that the
    // generator itself is unchanged.
    QCOMPARE(state, seedAfter);
}

void TestRules::drawIsUniformOverManyRaces()
{
    // A fixed seed gives the same counts in every run, so the tolerance below cannot fail now and
    // then.
    std::uint32_t seed = 20261215;
    std::array<int, rules::StepRange> counts{};
    // Each step is expected 100000 times and may be off by less than 1000. That is about 3.5
    // standard deviations of a fair draw, roughly 283 each.
    constexpr int draws = 500000;
    // The drawn value is used as an index, which relies on draw() staying below StepRange.
    for (int i = 0; i < draws; ++i)
        ++counts[rules::draw(seed, rules::StepRange)];
    for (int count : counts) {
        // Five equally likely widths: each within 1% of a fifth.
        QVERIFY2(std::abs(count - draws / 5) < draws / 500, qPrintable(QString::number(count)));
    }
}

void TestRules::seedFromTime_data()
{
    QTest::addColumn<QList<int>>("time");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("midnight") << QList{0, 0, 0, 0} << 0u;
    QTest::newRow("one millisecond") << QList{0, 0, 0, 1} << 1u;
    // 12 * 3600000 + 34 * 60000 + 56 * 1000 + 789 = 45296789.
    QTest::newRow("12:34:56.789") << QList{12, 34, 56, 789} << 45296789u;
    QTest::newRow("last millisecond of the day") << QList{23, 59, 59, 999} << 86399999u;
}

void TestRules::seedFromTime()
{
    QFETCH(QList<int>, time);
    QFETCH(quint32, seed);
    QCOMPARE(rules::seedFromTime(time[0], time[1], time[2], time[3]), seed);
}

void TestRules::parseWholeNumber_data()
{
    // Rows that are not valid carry 0 as a filler; the test compares the value only for valid
    // ones.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "100" << true << 100;
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("leading zeros") << "007" << true << 7;
    QTest::newRow("leading blanks") << "   42" << true << 42;
    QTest::newRow("plus sign") << "+5" << true << 5;
    QTest::newRow("minus sign") << "-250" << true << -250;
    QTest::newRow("blanks then sign") << "  -3" << true << -3;
    QTest::newRow("dollar hex") << "$FF" << true << 255;
    QTest::newRow("dollar hex lower case") << "$ff" << true << 255;
    QTest::newRow("0x hex") << "0x1A" << true << 26;
    QTest::newRow("0X hex") << "0X1a" << true << 26;
    QTest::newRow("negative hex") << "-$10" << true << -16;
    QTest::newRow("signed 0x hex") << "+0x10" << true << 16;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    // 2147483648 does not fit an int and the minus applies only afterwards, so the literal is a
    // long long that is then narrowed.
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
    QTest::newRow("largest hex") << "$7FFFFFFF" << true << 2147483647;
    // The limit depends on the sign: 80000000 hex is accepted with a minus, but refused without
    // one further down.
    QTest::newRow("smallest hex") << "-$80000000" << true << int(-2147483648LL);
    // Neither the length nor the number of digits decides, only the value.
    QTest::newRow("long run of zeros") << QString(200, u'0') + "9" << true << 9;
    QTest::newRow("zeros before the largest") << "0000000002147483647" << true << 2147483647;
    QTest::newRow("zeros before the largest hex") << "0x000000007FFFFFFF" << true << 2147483647;
    // A leading 0 starts a hex prefix only when an x follows.
    QTest::newRow("0 alone is decimal") << "-0" << true << 0;

    QTest::newRow("one past largest") << "2147483648" << false << 0;
    QTest::newRow("one past smallest") << "-2147483649" << false << 0;
    QTest::newRow("hex one past largest") << "$80000000" << false << 0;
    // Hex is read as a magnitude, not as a bit pattern, so this does not become -1.
    QTest::newRow("hex all bits") << "$FFFFFFFF" << false << 0;
    QTest::newRow("huge") << "99999999999999999999999" << false << 0;
    // Wrapped to 32 bits this would be 1410065408, a plausible int, so overflow has to be noticed
    // while reading and not from the result.
    QTest::newRow("eleven digits") << "10000000000" << false << 0;
    // Wrapped to 32 bits this would be 0 and look like a valid number.
    QTest::newRow("nine hex digits") << "$100000000" << false << 0;
    QTest::newRow("zero before 0x") << "00x5" << false << 0;
    QTest::newRow("0x after dollar") << "$0x5" << false << 0;
    QTest::newRow("sign after prefix") << "$-5" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("only blanks") << "   " << false << 0;
    QTest::newRow("only sign") << "-" << false << 0;
    QTest::newRow("only dollar") << "$" << false << 0;
    QTest::newRow("only 0x") << "0x" << false << 0;
    QTest::newRow("trailing blank") << "100 " << false << 0;
    // Blanks are skipped only at the very start, before the sign.
    QTest::newRow("blank after sign") << "- 5" << false << 0;
    QTest::newRow("two signs") << "--5" << false << 0;
    QTest::newRow("decimal comma") << "1,5" << false << 0;
    QTest::newRow("decimal point") << "1.5" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("digits then letters") << "12abc" << false << 0;
    QTest::newRow("hex digit without prefix") << "1F" << false << 0;
    QTest::newRow("hex prefix, bad digit") << "$1G" << false << 0;
    // A tab does not count as a blank, unlike in many library number readers.
    QTest::newRow("tab before digits") << "\t5" << false << 0;
    QTest::newRow("euro sign") << "100 €" << false << 0;
    // Unicode classes these as digits, but only 0 to 9 count here. They arrive as multi-byte UTF-8
    // after toStdString().
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661\u0662") << false << 0;
    QTest::newRow("full-width digits") << QString::fromUtf8("\uFF11") << false << 0;
}

void TestRules::parseWholeNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto parsed = rules::parseWholeNumber(text.toStdString());
    // QCOMPARE leaves the function on failure, so the dereference below is reached only with a
    // value present.
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
    // The fuzzer trusts the reference wherever the two agree, so it has to
    // give the same answers as well.
    const auto reference = referenceWholeNumber(text.toStdString());
    QCOMPARE(reference.has_value(), valid);
    if (valid)
        QCOMPARE(*reference, value);
}

void TestRules::moneyText_data()
{
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QString::fromUtf8("0 \u20ac");
    QTest::newRow("fifteen hundred") << qint64(1500) << QString::fromUtf8("1500 \u20ac");
    QTest::newRow("negative") << qint64(-300) << QString::fromUtf8("-300 \u20ac");
    QTest::newRow("past 32 bits") << qint64(3000000000) << QString::fromUtf8("3000000000 \u20ac");
    // The magnitude is one more than the largest qint64, so the text cannot be made by negating
    // the amount first.
    QTest::newRow("smallest") << MoneyMin << QString::fromUtf8("-9223372036854775808 \u20ac");
}

void TestRules::moneyText()
{
    QFETCH(qint64, amount);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(rules::moneyText(amount)), text);
}

void TestRules::addMoney_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("sum");
    QTest::newRow("ordinary") << qint64(100) << qint64(600) << qint64(700);
    QTest::newRow("negative stake lowers") << qint64(100) << qint64(-600) << qint64(-500);
    // One more than the largest 32-bit int: the sum has to be formed in 64 bits.
    QTest::newRow("past 32 bits does not wrap") << qint64(2147483647) << qint64(1) << qint64(2147483648);
    // The true sum is MoneyMax + 1, which must stop at the limit instead of wrapping to a negative
    // amount.
    QTest::newRow("saturates at the top") << MoneyMax - 5 << qint64(6) << MoneyMax;
    QTest::newRow("stays at the top") << MoneyMax << MoneyMax << MoneyMax;
    QTest::newRow("saturates at the bottom") << MoneyMin + 5 << qint64(-6) << MoneyMin;
    // Having reached the limit leaves no trace: the next addition counts from it as from any other
    // amount.
    QTest::newRow("comes back down from the top") << MoneyMax << qint64(-1) << MoneyMax - 1;
}

void TestRules::addMoney()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, sum);
    QCOMPARE(rules::addMoney(a, b), sum);
}

void TestRules::rank_data()
{
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QList<int>>("places");  // empty: the race does not count
    QTest::newRow("lane 1 leads, field in lane order") << QList{470, 460, 450, 440, 430} << QList{1, 2, 3, 4, 5};
    QTest::newRow("lane 5 leads, field reversed") << QList{430, 440, 450, 460, 470} << QList{5, 4, 3, 2, 1};
    // Entry k is the place of lane k + 1. Position 466 is the furthest, so lane 2 is first; 465
    // puts lane 4 second, 300 lane 1 third, 100 lane 3 fourth and 56 lane 5 last.
    QTest::newRow("mixed") << QList{300, 466, 100, 465, 56} << QList{3, 1, 4, 2, 5};
    QTest::newRow("one pixel apart") << QList{466, 465, 464, 463, 462} << QList{1, 2, 3, 4, 5};
    QTest::newRow("tie at the front") << QList{470, 470, 450, 440, 430} << QList<int>{};
    // Equal positions anywhere void the whole ranking, even when the winner is clear.
    QTest::newRow("tie in the middle, clear winner") << QList{470, 400, 380, 380, 300} << QList<int>{};
    QTest::newRow("tie at the back") << QList{470, 460, 450, 300, 300} << QList<int>{};
    QTest::newRow("tie of first and last lane") << QList{300, 470, 460, 450, 300} << QList<int>{};
    QTest::newRow("all at home") << QList{56, 56, 56, 56, 56} << QList<int>{};
}

void TestRules::rank()
{
    QFETCH(QList<int>, positions);
    QFETCH(QList<int>, places);
    rules::Positions at{};
    // The copy does not check lengths, so a row must not have more entries than there are lanes.
    std::copy(positions.begin(), positions.end(), at.begin());
    const auto result = rules::rank(at);
    // An empty list in the table stands for a race without a ranking.
    QCOMPARE(result.has_value(), !places.isEmpty());
    if (result) {
        QCOMPARE(QList<int>(result->begin(), result->end()), places);
        // winnerLane() counts from 0: in the mixed row place 1 is at index 1, which is lane 2.
        QCOMPARE(rules::winnerLane(*result), int(places.indexOf(1)));
    }
}

void TestRules::settle_data()
{
    QTest::addColumn<QList<int>>("places");
    QTest::addColumn<int>("winnerBet");
    QTest::addColumn<QList<int>>("placeBets");  // item indices
    QTest::addColumn<int>("stake");
    QTest::addColumn<bool>("winnerRight");
    QTest::addColumn<QList<int>>("placeRight");  // 1 won, 0 lost
    QTest::addColumn<qint64>("winnings");
    const QList<int> inOrder{1, 2, 3, 4, 5};
    // Item indices count from 0 while places count from 1, so in a field in lane order these bets
    // are all right.
    const QList<int> defaults{0, 1, 2, 3, 4};
    // Winnings are the stake times the number of right bets, the winner bet included: 6 * 100 =
    // 600.
    QTest::newRow("every bet right") << inOrder << 0 << defaults << 100 << true << QList{1, 1, 1, 1, 1} << qint64(600);
    // Lane 5 wins, so winner bet 0 is wrong, and only the middle entry agrees: 1 * 100. Wrong bets
    // take nothing off.
    QTest::newRow("reversed field, only the middle") << QList{5, 4, 3, 2, 1} << 0 << defaults << 100 << false
                                                      << QList{0, 0, 1, 0, 0} << qint64(100);
    QTest::newRow("winner right, places wrong") << QList{2, 1, 3, 4, 5} << 1 << QList{2, 2, 0, 0, 0} << 50 << true
                                                << QList{0, 0, 0, 0, 0} << qint64(50);
    QTest::newRow("nothing right pays nothing") << QList{2, 1, 3, 4, 5} << 4 << QList{4, 4, 4, 0, 0} << 50 << false
                                                << QList{0, 0, 0, 0, 0} << qint64(0);
    QTest::newRow("negative stake lowers") << inOrder << 0 << defaults << -100 << true << QList{1, 1, 1, 1, 1}
                                           << qint64(-600);
    // One factor is a qint64 so that the expected 12884901882 is itself worked out in 64 bits.
    QTest::newRow("largest stake, six times, no wrap") << inOrder << 0 << defaults << 2147483647 << true
                                                       << QList{1, 1, 1, 1, 1} << qint64(6) * 2147483647;
    QTest::newRow("smallest stake, six times") << inOrder << 0 << defaults << int(-2147483648LL) << true
                                               << QList{1, 1, 1, 1, 1} << qint64(6) * -2147483648LL;
    // Whether a bet is right does not depend on the stake; only the winnings become 0.
    QTest::newRow("zero stake") << inOrder << 0 << defaults << 0 << true << QList{1, 1, 1, 1, 1} << qint64(0);
}

void TestRules::settle()
{
    QFETCH(QList<int>, places);
    QFETCH(int, winnerBet);
    QFETCH(QList<int>, placeBets);
    QFETCH(int, stake);
    QFETCH(bool, winnerRight);
    QFETCH(QList<int>, placeRight);
    QFETCH(qint64, winnings);
    rules::Places at{};
    std::copy(places.begin(), places.end(), at.begin());
    rules::Bets bets;
    bets.winner = winnerBet;
    std::copy(placeBets.begin(), placeBets.end(), bets.places.begin());
    const rules::Settlement result = rules::settle(at, bets, stake);
    QCOMPARE(result.winnerRight, winnerRight);
    for (int k = 0; k < rules::Lanes; ++k) {
        // A lost bet is an optional holding false, whereas an empty one means no bet. With every
        // group selected, none may be empty.
        QVERIFY(result.placeRight[k].has_value());
        QCOMPARE(*result.placeRight[k], placeRight[k] == 1);
    }
    QCOMPARE(result.winnings, winnings);
}

void TestRules::settleWithoutSelection()
{
    // A group with no item selected is no bet: neither won nor lost.
    rules::Bets bets;
    // winnerRight is a plain bool, so a missing winner bet can only show as false.
    bets.winner = -1;
    // Valid indices are 0 to 4. Besides -1, both 5, just past the end, and -7 must count as no bet
    // and not be used as an index.
    bets.places = {-1, 1, 5, -7, 4};
    const rules::Settlement result = rules::settle({1, 2, 3, 4, 5}, bets, 10);
    QVERIFY(!result.winnerRight);
    QVERIFY(!result.placeRight[0].has_value());
    QCOMPARE(result.placeRight[1], std::optional<bool>(true));
    QVERIFY(!result.placeRight[2].has_value());
    QVERIFY(!result.placeRight[3].has_value());
    QCOMPARE(result.placeRight[4], std::optional<bool>(true));
    // Two right bets at a stake of 10; the missing ones neither add nor subtract.
    QCOMPARE(result.winnings, 20);
}

// Runs without an application object, which these functions on plain values do not need.
QTEST_APPLESS_MAIN(TestRules)
#include "tst_rules.moc"
