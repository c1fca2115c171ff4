/*
 * Plays the race window with a long random sequence of actions and compares it after each one with
 * a Model kept here. playRun() builds fresh windows, seeds the draws and loops: act() picks an
 * action by weight, the action works the window and updates the Model, and check() compares the
 * two. Failed expectations do not stop an action; expect() keeps the first in m_failure, and
 * playRun() then fails with the seed and step to replay. Code that changes the window's behaviour
 * needs the same change in the Model, written independently of the window's own logic.
 */
#include "formfixture.h"

#include "cheatcode.h"
#include "controls/radiogroup.h"
#include "controls/spinedit.h"
#include "help/Unit2.h"
#include "wholenumberreference.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <utility>

// A monkey player: a seeded random sequence of everything a player can do,
// checked after every action against a model of the game that is worked out
// here independently of the window's own code.
//
//   MONKEY_SEED=<n>      replay a run (a failure prints its seed and step)
//   MONKEY_SEED=random   a fresh seed
//   MONKEY_ACTIONS=<n>   how many actions (default 100000)

namespace {

// The x position of a snail at the start. The finish below is passed at x greater than 465, so a
// snail standing at exactly 465 is still racing.
constexpr int Home = 56;
constexpr int Finish = 465;

QString euros(qint64 amount)
{
    return moneyText(amount);
}

// The steps, drawn again here from the same seed the window will use.
std::array<int, 5> predictSteps(std::uint32_t seed)
{
    std::array<int, 5> steps{};
    // Each step advances the seed first and then scales it to 0 to 4. From seed 0 the next seed is
    // 1, and 1 * 5 shifted right by 32 bits gives 0. Then comes 134775814, which gives 0 again,
    // and then 3698175007, which gives 4.
    for (int &step : steps) {
        // Relies on unsigned arithmetic wrapping at 32 bits.
        seed = seed * 0x08088405u + 1u;
        // The product is widened to 64 bits before the shift. In 32 bits the upper part, which is
        // the result, would be lost.
        step = static_cast<int>((static_cast<std::uint64_t>(seed) * 5u) >> 32);
    }
    return steps;
}

// The stake as the fuzzer's reference reader takes it, written apart from the
// game's own parser.
std::optional<qint32> readStake(const QString &text)
{
    // An empty result means that the text is not a stake, which start() expects to end in an error
    // box.
    return referenceWholeNumber(text.toStdString());
}

// Poking a blocked window is the point, so Qt Test's notes that nobody took
// the event, and the offscreen platform's about raising windows, are noise.
QtMessageHandler passOn = nullptr;
void quietenExpectedNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("not accepted by receiving widget"))
        || message.contains(QLatin1String("does not support raise()")))
        return;
    // Everything else goes on to the handler that was installed before, so real warnings still
    // reach the test log.
    passOn(type, context, message);
}

// The model's total stops at the game's 64-bit limits. The limits are
// compared before adding, written apart from the game's own overflow check;
// 128-bit integers would be simpler, but 32-bit processors such as i386
// have none.
qint64 saturatedSum(qint64 total, qint64 change)
{
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    // Max - change cannot overflow, because change is positive here. With total at Max - 100 and
    // change 250, total is above Max - 250 and the result is Max. A change of 0 skips both tests.
    if (change > 0 && total > Max - change)
        return Max;
    if (change < 0 && total < Min - change)
        return Min;
    return total + change;
}

// What the window should look like now, worked out from the actions alone. The defaults describe a
// newly opened window, before any start.
struct Model {
    int starts = 0;
    qint64 total = 0;
    qint32 stake = 0;
    // Whether Timer1 should be running. It also decides whether ticks() makes real ticks or late
    // ones.
    bool timer = false;
    // Whether Unterbrechen should be enabled; resume is the same for Fortsetzen. The two are never
    // both true.
    bool pause = false;
    bool resume = false;
    bool aborted = false;
    // Set by a wrong code, as cheatActive is by the right one. Either of them keeps the cheat
    // button from being shown again.
    bool cheatLocked = false;
    bool cheatActive = false;
    bool cheatShown = false;
    // Set by an invalid race and cleared by the next valid one. Meanwhile start() does not ask for
    // the running message.
    bool rerun = false;
    bool help = false;
    int errors = 0;
    int helpOpened = 0;
    int validRaces = 0;
    int invalidRaces = 0;
};

} // namespace

// Holds the state of one run at a time. The members are reset at the head of playRun(), so the
// same object can play several runs in a row.
class TestMonkey : public QObject
{
    Q_OBJECT

private slots:
    void play();
    void sameSeedPlaysTheSameRun();

private:
    // One thing the monkey can do; its weight is how often, against the
    // others in the same table.
    struct Action
    {
        const char *name;
        int weight;
        // A plain function pointer, which a lambda without captures converts to. This lets the
        // tables in act() be constexpr.
        void (*run)(TestMonkey &);
    };

    // With a journal, notes each action and what the window shows after it.
    void playRun(quint32 seed, qint64 actions, QStringList *journal = nullptr);
    void act();
    // Returns a reference into the given table, so the table must outlive the call. The ones in
    // act() are static.
    const Action &draw(std::span<const Action> actions);
    void check();
    // Used in place of QVERIFY, which would return from the helper alone and let the run carry on
    // unaware.
    void expect(bool ok, const QString &what);

    void start();
    void ticks();
    void tick();
    void lateTick();
    void pressButton(QPushButton *button);
    void chooseBet();
    void changeStake();
    void clickAnywhere(bool twice);
    void pressCheat();
    void toggleHelp();
    void pokeBlockedWindow();
    void playWithHelp();

    QString randomStakeText();
    QPoint randomFreePoint(QWidget **under);

    // These two point at windows on the stack of playRun() and are null outside a run.
    TestForm *m_form = nullptr;
    TForm2 *m_help = nullptr;
    // The source of the monkey's draws. Any added, removed or reordered draw changes the rest of
    // the run for the same seed.
    QRandomGenerator m_random;
    Model m_model;
    QString m_action;
    QString m_failure;
};

void TestMonkey::expect(bool ok, const QString &what)
{
    // The first failure wins, since later ones in the same action are often just its consequences.
    if (!ok && m_failure.isEmpty())
        m_failure = what;
}

void TestMonkey::play()
{
    const QByteArray seedSetting = qgetenv("MONKEY_SEED");
    // Unset or empty takes the fixed seed, "random" a fresh one, and other text is read as a
    // number. Text that is not a number becomes 0.
    const quint32 seed = seedSetting == "random" ? QRandomGenerator::system()->generate()
                         : seedSetting.isEmpty() ? 20261215u
                                                 : seedSetting.toUInt();
    const qint64 actions = qEnvironmentVariableIsSet("MONKEY_ACTIONS") ? qgetenv("MONKEY_ACTIONS").toLongLong() : 100000;
    playRun(seed, actions);
}

// A failure is replayed from the seed it prints, so the seed alone must
// decide the whole run: every draw, and so what the window shows after
// each step.
void TestMonkey::sameSeedPlaysTheSameRun()
{
    constexpr quint32 Seed = 4711;
    constexpr qint64 Actions = 2000;
    QStringList first;
    QStringList again;
    QStringList otherSeed;
    // Plays the first seed twice and then its neighbour, each into its own journal.
    for (const auto &[seed, journal] : {std::pair{Seed, &first}, {Seed, &again}, {Seed + 1, &otherSeed}}) {
        playRun(seed, Actions, journal);
        // A failure inside playRun() returns from playRun() alone, so without this test the
        // journals of a broken run would still be compared.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(again, first);
    // Otherwise the journal would not show what a seed decides.
    QVERIFY(otherSeed != first);
}

void TestMonkey::playRun(quint32 seed, qint64 actions, QStringList *journal)
{
    m_random.seed(seed);
    m_failure.clear();
    // Installing a handler returns the one in place before. It must be put back after each run:
    // otherwise the next run would store the filter itself in passOn, and passing a message on
    // would never end.
    passOn = qInstallMessageHandler(quietenExpectedNotes);
    const auto restore = qScopeGuard([] { qInstallMessageHandler(passOn); });
    // The monkey's seed decides the snails' steps too.
    TestForm form;
    // Declared after the form, so it is destroyed before it. The guard further down is declared
    // later still and clears the member pointers before either window goes.
    TForm2 help(&form);
    form.setHelpWindow(&help);
    m_form = &form;
    m_help = &help;
    const auto forget = qScopeGuard([this] {
        m_form = nullptr;
        m_help = nullptr;
    });
    MoveSeed = seed;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A new model counts from zero, so check() relies on RaceCount and TotalCredit starting at
    // zero with each new form.
    m_model = Model{};

    // Steps count from 1, so the step printed on failure is also the number of actions that a
    // replay needs to end at that very point.
    for (qint64 step = 1; step <= actions; ++step) {
        act();
        check();
        // The numbers are filled in first, which replaces both uses of %1 and %2. Action and
        // failure text go in together at the end, so a percent sign inside one of them is not
        // taken for a marker.
        if (!m_failure.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1 step %2 after \"%3\": %4 (replay: MONKEY_SEED=%1 MONKEY_ACTIONS=%2)")
                                 .arg(seed)
                                 .arg(step)
                                 .arg(m_action, m_failure)));
        if (journal) {
            const rules::Positions at = form.positions();
            // Records the visible results of a step, so two runs that drift apart at any point
            // give different journals.
            journal->append(QStringLiteral("%1: snails %2 %3 %4 %5 %6, stake '%7', total %8, line '%9'")
                                .arg(m_action)
                                .arg(at[0])
                                .arg(at[1])
                                .arg(at[2])
                                .arg(at[3])
                                .arg(at[4])
                                .arg(form.SpinEdit1->text())
                                .arg(TotalCredit)
                                .arg(form.Ausgabe->text()));
        }
    }
    qInfo("seed %u: %lld actions, %d starts, %d valid and %d invalid races, %d stake errors, help opened %d times",
          seed, actions, m_model.starts, m_model.validRaces, m_model.invalidRaces, m_model.errors, m_model.helpOpened);
    // Without a valid finish the payout checks in tick() would never have run. A very small
    // MONKEY_ACTIONS can therefore fail here although every step passed.
    QVERIFY(m_model.validRaces > 0);
}

void TestMonkey::act()
{
    // The mix of what the monkey does, in one place. Ticks dominate, as they
    // do in play: a race takes about two hundred, so they come in bursts
    // between the player's actions. While help is open the race window takes
    // no input, and help's own controls are wired to nothing.
    static constexpr Action Ticks{"ticks", 800, [](TestMonkey &m) { m.ticks(); }};
    // The weights of this table and of the next both add up to 1000, so a weight reads as a share
    // per thousand. draw() works with any other sum as well.
    static constexpr std::array HelpOpen{
        Ticks,
        Action{"help: close", 15, [](TestMonkey &m) { m.toggleHelp(); }},
        Action{"help: poke the blocked race window", 92, [](TestMonkey &m) { m.pokeBlockedWindow(); }},
        Action{"help: play with its controls", 93, [](TestMonkey &m) { m.playWithHelp(); }},
    };
    static constexpr std::array RaceWindow{
        Ticks,
        Action{"Start", 15, [](TestMonkey &m) { m.pressButton(m.m_form->Button1); }},
        Action{"Vorbereitung", 10, [](TestMonkey &m) { m.pressButton(m.m_form->Button3); }},
        Action{"Unterbrechen", 10, [](TestMonkey &m) { m.pressButton(m.m_form->Button5); }},
        Action{"Fortsetzen", 15, [](TestMonkey &m) { m.pressButton(m.m_form->Button6); }},
        Action{"Abbrechen", 8, [](TestMonkey &m) { m.pressButton(m.m_form->Button11); }},
        Action{"bet", 42, [](TestMonkey &m) { m.chooseBet(); }},
        Action{"stake", 30, [](TestMonkey &m) { m.changeStake(); }},
        Action{"click", 30, [](TestMonkey &m) { m.clickAnywhere(false); }},
        Action{"double click", 25, [](TestMonkey &m) { m.clickAnywhere(true); }},
        Action{"Hilfe", 5, [](TestMonkey &m) { m.toggleHelp(); }},
        Action{"cheat", 10, [](TestMonkey &m) { m.pressCheat(); }},
    };
    // The model decides which table applies. If the window disagreed about help being open,
    // check() would already have failed after the previous action.
    const Action &action = m_model.help ? draw(HelpOpen) : draw(RaceWindow);
    // Noted before the action runs, so that a failure inside it carries the right name.
    m_action = QString::fromLatin1(action.name);
    action.run(*this);
}

// By hand over QRandomGenerator::bounded() rather than with a standard
// distribution, whose draws each C++ library makes its own way: a seed
// printed by a failure must replay the same run on another machine.
const TestMonkey::Action &TestMonkey::draw(std::span<const Action> actions)
{
    int total = 0;
    for (const Action &action : actions)
        total += action.weight;
    // A number from 0 to one less than the sum of the weights.
    int roll = int(m_random.bounded(total));
    // Walks along the table, taking off each weight that the roll has passed. In the race window a
    // roll of 810 loses 800 for the ticks, and the remaining 10 is below 15, so it means Start.
    // The last entry needs no test, because whatever is left must belong to it.
    for (const Action &action : actions.first(actions.size() - 1)) {
        if (roll < action.weight)
            return action;
        roll -= action.weight;
    }
    return actions.back();
}

void TestMonkey::ticks()
{
    // One burst is 1 to 24 ticks. The state is looked at anew for each, since a tick can finish
    // the race; after that, the remaining rounds do nothing unless a rerun has started. A failure
    // ends the burst at once.
    for (int n = 1 + int(m_random.bounded(24)); n > 0 && m_failure.isEmpty(); --n) {
        if (m_model.timer)
            tick();
        else if (m_model.aborted)
            lateTick();
    }
}

void TestMonkey::pressButton(QPushButton *button)
{
    TestForm &f = *m_form;
    // Read before the click, because the click itself can disable the button.
    const bool enabled = button->isEnabled();
    QTest::mouseClick(button, Qt::LeftButton);
    if (!enabled)
        return;  // a click on a disabled button is nothing
    if (button == f.Button1) {
        start();
    } else if (button == f.Button3) {
        m_model.aborted = false;
        m_model.timer = false;
        // Vorbereitung stops the timer but enables Unterbrechen, so the monkey can pause and then
        // resume a race that was never started. The race then runs with whatever stake was read
        // last.
        m_model.pause = true;
        m_model.resume = false;
        expect(f.positions() == (rules::Positions{Home, Home, Home, Home, Home}), "Vorbereitung puts the snails home");
        expect(f.Ausgabe->text().isEmpty(), "Vorbereitung clears the message");
    } else if (button == f.Button5) {
        m_model.timer = false;
        m_model.pause = false;
        m_model.resume = true;
    } else if (button == f.Button6) {
        // Fortsetzen does not read the stake again and is not counted as a start.
        m_model.timer = true;
        m_model.pause = true;
        m_model.resume = false;
    } else if (button == f.Button11) {
        m_model.aborted = true;
        m_model.timer = false;
        m_model.pause = false;
        m_model.resume = false;
    }
}

// What a start does, whether the player pressed it or an invalid race did.
void TestMonkey::start()
{
    TestForm &f = *m_form;
    // Counted before the stake is read, so a start that fails on its stake still counts, as
    // RaceCount must show.
    ++m_model.starts;
    m_model.aborted = false;
    m_model.pause = true;
    m_model.resume = false;
    const auto stake = readStake(f.SpinEdit1->text());
    // A bad stake leaves the timer as it was: a race already running goes on, and a stopped one
    // stays stopped. The three flags above change all the same, so Unterbrechen is enabled even
    // though nothing started.
    if (!stake) {
        ++m_model.errors;
        expect(f.errors.size() == m_model.errors, "a bad stake text shows the error box once");
        return;
    }
    m_model.stake = *stake;
    m_model.timer = true;
    // The global must hold the number that the reference reader got from the same text.
    expect(Stake == *stake, "Start reads the stake");
    expect(RaceWinnings == 0, "Start clears the winnings");
    expect(f.positions() == (rules::Positions{Home, Home, Home, Home, Home}), "Start puts the snails home");
    expect(f.Edit3->text() == euros(m_model.total), "Start shows the total");
    // In a rerun the message about the invalid race stays on show, so the running message is not
    // expected.
    if (!m_model.rerun)
        expect(f.Ausgabe->text() == QStringLiteral("Die Schnecken rennen..."), "Start shows the running message");
}

void TestMonkey::tick()
{
    TestForm &f = *m_form;
    const rules::Positions before = f.positions();
    // One way to get here: an invalid race whose rerun fails on the stake leaves the snails beyond
    // the line with Unterbrechen enabled. Pressing Unterbrechen and then Fortsetzen starts the
    // timer on that finished field.
    if (std::any_of(before.begin(), before.end(), [](int x) { return x > Finish; })) {
        // Resumed after the finish: nothing runs and nothing is paid again.
        const QString message = f.Ausgabe->text();
        f.Timer1Timer();
        m_model.timer = false;
        m_model.pause = false;
        expect(f.positions() == before && f.Ausgabe->text() == message, "a finished field stays as it is");
        return;
    }
    // Must be worked out before the window's tick, which moves MoveSeed on.
    const auto steps = predictSteps(MoveSeed);
    rules::Positions after{};
    for (int k = 0; k < 5; ++k)
        after[k] = before[k] + steps[k];
    const QString stakeText = f.SpinEdit1->text();
    // The bets are read before the tick, so that the payout is judged by what was selected when
    // the race ended.
    const int winnerBet = f.RadioGroup1->itemIndex();
    std::array<int, 5> placeBets{};
    for (int k = 0; k < 5; ++k)
        placeBets[k] = f.placeBets[k]->itemIndex();

    f.Timer1Timer();

    // Judged by the predicted positions and not by the window's, because a rerun may already have
    // put the snails back home within the same tick.
    const bool finished = std::any_of(after.begin(), after.end(), [](int x) { return x > Finish; });
    if (!finished) {
        expect(f.positions() == after, "a tick moves each snail by its step");
        expect(f.Timer1->isActive(), "the race goes on before the finish");
        return;
    }
    m_model.timer = false;
    m_model.pause = false;
    m_model.resume = false;
    // Sorting brings equal positions next to each other. Any tie makes the race invalid, not just
    // one for first place: 466, 300, 300, 200, 100 has to be run again.
    std::array<int, 5> sorted = after;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        ++m_model.invalidRaces;
        expect(f.Ausgabe->text() == InvalidRaceText, "an invalid race says so");
        // Set before start() is called, which reads it. The window begins the rerun inside the
        // same tick, so the model has to follow at once.
        m_model.rerun = true;
        Q_UNUSED(stakeText);
        start();
        // If the rerun could read its stake, start() has already checked that the snails are home.
        if (!m_model.timer)
            expect(f.positions() == after, "a rerun that failed on the stake leaves the snails");
        return;
    }
    ++m_model.validRaces;
    m_model.rerun = false;
    // Places by counting who is ahead; the bets as the radio groups held them.
    qint64 winnings = 0;  // six stakes at most: far inside 64 bits
    for (int k = 0; k < 5; ++k) {
        // Ties were sorted out above, so the places are 1 to 5 without gaps. With positions 100,
        // 200, 466, 401, 450 snail 4 has two snails ahead of it and takes place 3.
        const int place = 1 + int(std::count_if(after.begin(), after.end(), [&](int x) { return x > after[k]; }));
        if (place == 1) {
            expect(f.Ausgabe->text().startsWith(QStringLiteral("Schnecke %1 hat gewonnen.").arg(k + 1)), "winner named");
            if (winnerBet == k)
                winnings += m_model.stake;
        }
        expect(f.placeLabels[k]->text() == QStringLiteral("Platz %1 ").arg(place) && !f.placeLabels[k]->isHidden(),
               QStringLiteral("place label of snail %1").arg(k + 1));
        // A group without a selection gives a negative index: nothing is won on it, and its result
        // label is left unchecked. Otherwise index 0 stands for place 1, hence the + 1.
        if (placeBets[k] >= 0) {
            const bool won = placeBets[k] + 1 == place;
            if (won)
                winnings += m_model.stake;
            expect(f.resultLabels[k]->text() == (won ? QStringLiteral("Gewonnen!") : QStringLiteral("Verloren!")),
                   QStringLiteral("result label of snail %1").arg(k + 1));
        }
    }
    // One winner bet and five place bets can all win. A negative stake turns the range round: with
    // -50 the winnings lie between -300 and 0. The product is made in 64 bits, as six large stakes
    // do not fit into 32.
    const qint64 limit = qint64{6} * m_model.stake;
    expect(m_model.stake >= 0 ? winnings >= 0 && winnings <= limit : winnings <= 0 && winnings >= limit,
           "one race pays between nothing and six stakes");
    expect(RaceWinnings == winnings, QStringLiteral("race winnings %1, expected %2").arg(RaceWinnings).arg(winnings));
    m_model.total = saturatedSum(m_model.total, winnings);
    expect(f.Edit1->text() == euros(winnings), "the winnings field");
    expect(f.Edit3->text() == euros(m_model.total), "the total field");
}

void TestMonkey::lateTick()
{
    TestForm &f = *m_form;
    const rules::Positions before = f.positions();
    // An unchanged seed proves that no steps were drawn, which unchanged positions alone would not
    // show if every step were 0.
    const std::uint32_t seed = MoveSeed;
    f.Timer1Timer();
    expect(f.positions() == before && MoveSeed == seed, "an aborted race ignores a late tick");
}

void TestMonkey::chooseBet()
{
    TestForm &f = *m_form;
    // One click in three goes to the winner bet, the others to one of the five place bets.
    RadioGroup *group = m_random.bounded(3) == 0 ? f.RadioGroup1 : f.placeBets[m_random.bounded(5)];
    const int item = int(m_random.bounded(5));
    // Clicks near the left edge, on the radio mark. A radio button reacts on its mark and label
    // alone, so the middle of a wide item could miss.
    QTest::mouseClick(group->item(item), Qt::LeftButton, {}, QPoint(6, group->item(item)->height() / 2));
    expect(group->itemIndex() == item, "a click selects the radio item");
}

QString TestMonkey::randomStakeText()
{
    // Values at and just past the 32-bit limits, hexadecimal spellings, stray spaces and signs,
    // and plain nonsense. The cheat code is among them so that it also turns up as an ordinary
    // stake.
    static const QStringList pool{"100", "0", "-50", "$FF", "0x10", "-$7FFFFFFF", "2147483647", "-2147483648",
                                  "2147483648", "99999999999999999999", "abc", "", "   7", "7 ", "1,5", "1.5",
                                  "+", "$", "0x", QString::fromUtf8("100 \u20ac"), QString::number(CheatCode)};
    switch (m_random.bounded(3)) {
    case 0:
        return pool[m_random.bounded(int(pool.size()))];
    case 1:
        // The divisor runs from 1 to 100000, so it is never zero, and the results range from full
        // 32-bit size down to small amounts of either sign.
        return QString::number(qint32(m_random.generate()) / int(1 + m_random.bounded(100000)));
    default: {
        static const QString chars = QStringLiteral("0123456789+-$xX ,.aZ\u20ac");
        QString text;
        // Zero to seven characters, so the text can be empty.
        for (int i = int(m_random.bounded(8)); i > 0; --i)
            text += chars[m_random.bounded(int(chars.size()))];
        return text;
    }
    }
}

void TestMonkey::changeStake()
{
    TestForm &f = *m_form;
    SpinEdit *edit = f.SpinEdit1;
    // Four ways for text to get in: set directly, pasted, typed or stepped. Just the step has a
    // result that is checked here; the others are judged when a start reads the field.
    switch (m_random.bounded(4)) {
    case 0:
        edit->setText(randomStakeText());
        break;
    case 1: {
        QApplication::clipboard()->setText(randomStakeText());
        // Selecting everything first makes the pasted text replace the old one.
        QTest::keySequence(edit, QKeySequence::SelectAll);
        QTest::keySequence(edit, QKeySequence::Paste);
        break;
    }
    case 2: {
        const QString typed = randomStakeText();
        // Typing does not select first, so the characters join what is already there. They are
        // sent as text with an unknown key code, which also works for signs such as the euro that
        // have no plain key.
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        break;
    }
    default: {
        const QString text = edit->text();
        const bool up = m_random.bounded(2) == 0;
        QTest::keyClick(edit, up ? Qt::Key_Up : Qt::Key_Down);
        // A text that cannot be read counts as 0, so Up from "abc" must give 100.
        const qint64 from = readStake(text).value_or(0);
        // Worked out in 64 bits and then cut to the 32-bit range: Up from 2147483600 gives
        // 2147483647, not an overflow.
        const qint64 to = std::clamp<qint64>(from + (up ? 100 : -100), std::numeric_limits<qint32>::min(),
                                             std::numeric_limits<qint32>::max());
        // At the limit the step is not offered at all, and the text stays as typed.
        const bool atLimit = from == to;
        expect(edit->text() == (atLimit ? text : QString::number(to)),
               QStringLiteral("a step from '%1' gave '%2'").arg(text, edit->text()));
    }
    }
}

// Picks a point of the race window that no other action covers. It reports the widget there
// through under, or null for the bare background.
QPoint TestMonkey::randomFreePoint(QWidget **under)
{
    TestForm &f = *m_form;
    // Buttons, radio items and the stake field have actions of their own.
    for (;;) {
        // Points are drawn until one fits, so this relies on the window having some free area.
        const QPoint at(int(m_random.bounded(f.width())), int(m_random.bounded(f.height())));
        QWidget *hit = f.childAt(at);
        QWidget *top = hit;
        // Climbs to the control that sits directly on the form, so that a hit on an inner part,
        // such as the stake field's line edit, counts as the whole control.
        while (top && top->parentWidget() != &f)
            top = top->parentWidget();
        // Radio items are tested on the hit widget itself, because their top control is the group.
        // The free area of a group therefore stays allowed. On the background both pointers are
        // null, and each cast gives null.
        if (qobject_cast<QPushButton *>(top) || qobject_cast<SpinEdit *>(top) || qobject_cast<QRadioButton *>(hit))
            continue;
        *under = hit;
        return at;
    }
}

void TestMonkey::clickAnywhere(bool twice)
{
    TestForm &f = *m_form;
    QWidget *under = nullptr;
    const QPoint at = randomFreePoint(&under);
    const int winnerBefore = f.RadioGroup1->itemIndex();
    // On the background the form itself gets the click.
    QWidget *target = under ? under : static_cast<QWidget *>(&f);
    // The point was drawn in the form's coordinates, while the click needs those of the target.
    const QPoint local = target->mapFrom(&f, at);
    const bool onPicture = std::find(f.lanes.begin(), f.lanes.end(), under) != f.lanes.end();
    if (twice && onPicture) {
        // The whole sequence a platform sends: a click, then the double click and its release.
        QTest::mouseClick(target, Qt::LeftButton, {}, local);
        QTest::mouseDClick(target, Qt::LeftButton, {}, local);
        QTest::mouseRelease(target, Qt::LeftButton, {}, local);
    } else if (twice)
        QTest::mouseDClick(target, Qt::LeftButton, {}, local);
    else
        QTest::mouseClick(target, Qt::LeftButton, {}, local);

    const auto lane = std::find(f.lanes.begin(), f.lanes.end(), under);
    const bool onSnail = lane != f.lanes.end();
    if (onSnail && m_model.cheatActive && f.isEnabled())
        expect(f.RadioGroup1->itemIndex() == int(lane - f.lanes.begin()), "in cheat mode a snail click bets on it");
    else
        expect(f.RadioGroup1->itemIndex() == winnerBefore, "a click elsewhere leaves the winner bet");
    // Just a double click on the bare background offers the cheat, and no longer once a code has
    // been tried, right or wrong.
    if (twice && !under && f.isEnabled() && !m_model.cheatLocked && !m_model.cheatActive)
        m_model.cheatShown = true;
}

void TestMonkey::pressCheat()
{
    TestForm &f = *m_form;
    if (!m_model.cheatShown) {
        // Reach for it anyway: a double click on the background, if the cheat is still offered.
        QTest::mouseDClick(&f, Qt::LeftButton, {}, QPoint(560, 300));
        // The button appears under the same conditions as for a double click in clickAnywhere().
        if (!m_model.cheatLocked && !m_model.cheatActive && f.isEnabled())
            m_model.cheatShown = true;
        return;
    }
    // Puts in the right code one time in four. Otherwise the field keeps its text, which is mostly
    // wrong, so both outcomes come up over many seeds.
    if (m_random.bounded(4) == 0)
        f.SpinEdit1->setText(QString::number(CheatCode));
    // Read before the click, because the button sets the field back to 100.
    const bool right = readStake(f.SpinEdit1->text()).value_or(0) == CheatCode;
    QTest::mouseClick(f.Button7, Qt::LeftButton);
    // One press hides the button, whatever the code was.
    m_model.cheatShown = false;
    if (right) {
        m_model.cheatActive = true;
        m_model.total = saturatedSum(m_model.total, 100000);
    } else {
        m_model.cheatLocked = true;
    }
    // This bonus depends on the number of starts alone. It is added for a wrong code too, and on
    // top of the 100000 for a right one.
    if (m_model.starts == 100)
        m_model.total = saturatedSum(m_model.total, 1000000);
    expect(f.SpinEdit1->text() == QStringLiteral("100"), "the cheat button resets the stake field");
}

void TestMonkey::toggleHelp()
{
    if (m_model.help) {
        // Closes the window directly. The model's flag then makes act() draw from the race
        // window's table again.
        m_help->close();
        m_model.help = false;
        expect(m_form->isEnabled() && m_help->isHidden(), "closing help gives input back");
    } else {
        QTest::mouseClick(m_form->Button8, Qt::LeftButton);
        m_model.help = true;
        ++m_model.helpOpened;
        expect(!m_form->isEnabled() && m_help->isVisible(), "Hilfe shows help and blocks the race window");
    }
}

void TestMonkey::pokeBlockedWindow()
{
    TestForm &f = *m_form;
    const int winner = f.RadioGroup1->itemIndex();
    const QString stake = f.SpinEdit1->text();
    // Button2 is pressed here and nowhere else in the run: while help is open it must do nothing,
    // and otherwise it would close the window and end the game.
    QPushButton *buttons[] = {f.Button1, f.Button2, f.Button3, f.Button5, f.Button6, f.Button7, f.Button8, f.Button11};
    switch (m_random.bounded(4)) {
    case 0:
        QTest::mouseClick(buttons[m_random.bounded(8)], Qt::LeftButton);
        break;
    case 1:
        QTest::mouseClick(f.lanes[m_random.bounded(5)], Qt::LeftButton);
        break;
    case 2:
        QTest::mouseDClick(&f, Qt::LeftButton, {}, QPoint(560, 300));
        break;
    default:
        QTest::keyClick(f.SpinEdit1, Qt::Key_Up);
        QTest::keyClicks(f.SpinEdit1, QStringLiteral("9"));
        break;
    }
    // Covers what a click or key could change at once. The Model is left alone, so check() then
    // finds any start, pause or cheat that got through.
    expect(f.RadioGroup1->itemIndex() == winner && f.SpinEdit1->text() == stake && f.isVisible(),
           "the blocked race window changed");
}

void TestMonkey::playWithHelp()
{
    // Nothing done in help changes the Model, so the check() that follows shows that the race
    // window was not affected.
    TForm2 &h = *m_help;
    switch (m_random.bounded(3)) {
    case 0: {
        RadioGroup *groups[] = {h.RadioGroup1, h.RadioGroup2, h.RadioGroup3, h.RadioGroup4, h.RadioGroup5, h.RadioGroup6};
        RadioGroup *group = groups[m_random.bounded(6)];
        QRadioButton *item = group->item(int(m_random.bounded(5)));
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(6, item->height() / 2));
        break;
    }
    case 1: {
        QLineEdit *fields[] = {h.Edit1, h.Edit2, h.Edit3};
        // Latin-1 has no euro sign, so a substitute is typed for it. That does no harm here, as
        // these fields are not compared with anything.
        QTest::keyClicks(fields[m_random.bounded(3)], randomStakeText().toLatin1());
        break;
    }
    default: {
        QPushButton *buttons[] = {h.Button2, h.Button3, h.Button4, h.Button6, h.Button7, h.Button9};
        QTest::mouseClick(buttons[m_random.bounded(6)], Qt::LeftButton);
        break;
    }
    }
}

// Runs after every action, whichever it was, so it may test just what holds at all times. Results
// of a single action belong in that action.
void TestMonkey::check()
{
    TestForm &f = *m_form;
    expect(RaceCount == m_model.starts, QStringLiteral("RaceCount %1, starts %2").arg(RaceCount).arg(m_model.starts));
    expect(TotalCredit == m_model.total, QStringLiteral("total %1, expected %2").arg(TotalCredit).arg(m_model.total));
    expect(f.Timer1->isActive() == m_model.timer, "timer state");
    // A button's own state, whether or not help blocks the whole window.
    expect(f.Button5->isEnabledTo(&f) == m_model.pause, "Unterbrechen state");
    expect(f.Button6->isEnabledTo(&f) == m_model.resume, "Fortsetzen state");
    // Follows from the model as well, but is stated on the window alone, so it would still catch a
    // mistake made in both.
    expect(!(f.Timer1->isActive() && f.Button6->isEnabledTo(&f)), "Fortsetzen is never enabled while the timer runs");
    expect(f.Aborted == m_model.aborted, "aborted flag");
    expect(f.CheatLocked == m_model.cheatLocked && f.CheatActive == m_model.cheatActive, "cheat state");
    // The button must be hidden exactly when the model says that it is not shown.
    expect(f.Button7->isHidden() != m_model.cheatShown, "cheat button visibility");
    expect(f.isEnabled() != m_model.help && m_help->isVisible() == m_model.help, "help window state");
    for (int k = 0; k < 5; ++k) {
        const int x = f.lanes[k]->x();
        // A tick moves snails only while none is beyond 465, and a step is 4 at most, so 469 is
        // the furthest a snail can get.
        expect(x >= Home && x <= Finish + 4, QStringLiteral("snail %1 at %2").arg(k + 1).arg(x));
    }
    for (QPushButton *always : {f.Button1, f.Button2, f.Button3, f.Button8, f.Button11})
        expect(always->isEnabledTo(&f), QStringLiteral("%1 is never disabled").arg(always->objectName()));
}

QTEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
