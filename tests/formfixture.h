#pragma once

#include "cheatcode.h"
#include "controls/picture.h"
#include "controls/spinedit.h"
#include "help/Unit2.h"
#include "race/Unit1.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

// The seed every window test starts from. FormCreate takes its seed from the
// clock, and about one seed in three thousand draws five steps of 0, which
// would make any check that a tick moves the field fail now and then.
constexpr std::uint32_t FixtureSeed = 20261215u;

inline QString moneyText(qint64 amount)
{
    return QString::number(amount) + QString::fromUtf8(" \u20ac");
}

inline const QString InvalidRaceText = QString::fromUtf8("Das Rennen ist Ungültig! Das nächste Rennen startet jetzt.");

// A three-digit code that is not the compiled-in one, whichever that is.
inline QString wrongCheatCode()
{
    return QString::number(CheatCode == 999 ? 998 : CheatCode + 1);
}

// The race window with the game values reset as at program start and the
// steps seeded by the test, not by the clock. Its error box is the real one.
class SeededForm : public TForm1
{
public:
    SeededForm() { startOver(); }

    // The game values are the program's, not the window's: whatever the test
    // before left in them goes, and the steps start from the fixed seed.
    // FormCreate shows the winnings, so they are cleared first.
    void startOver()
    {
        RaceWinnings = 0;
        Stake = 0;
        Steps = {};
        FormCreate();
        MoveSeed = FixtureSeed;
    }

    void placeSnails(const rules::Positions &positions)
    {
        for (int k = 0; k < rules::Lanes; ++k)
            lanes[k]->move(positions[k], lanes[k]->y());
    }

    rules::Positions positions() const
    {
        rules::Positions at{};
        for (int k = 0; k < rules::Lanes; ++k)
            at[k] = lanes[k]->x();
        return at;
    }

    // Ends the running race with the field standing here, as the tick that
    // sees a snail past the line does.
    void judgeAt(const rules::Positions &positions)
    {
        placeSnails(positions);
        Timer1->stop();
        Button4Click();
    }

    // A whole race: Start with whatever stake text the field holds, then the
    // finish at these positions.
    void raceTo(const rules::Positions &positions)
    {
        Button1Click();
        judgeAt(positions);
    }

    void raceTo(const rules::Positions &positions, const QString &stake)
    {
        SpinEdit1->setText(stake);
        raceTo(positions);
    }
};

// The same window with its error box replaced by a record, so that no modal
// box stops a test.
class TestForm : public SeededForm
{
public:
    QStringList errors;

protected:
    // The text as the box would read with room for all of it.
    void showError(const QString &wording, const QString &typed) override { errors.append(wording.arg(typed)); }
};

// Whether the race window comes with the help window that "Hilfe" opens.
enum class Help { Without, With };
// Xvfb and the offscreen platform run no window manager that would make a
// new window active; tests of keys and of the active look ask for it.
enum class Shown { Exposed, Active };

// The windows of a game as a test starts it: the race window and, where
// asked for, its help window, set up as the program sets them up. Form is
// TestForm, whose error box only records, or SeededForm with the real box.
template <class Form = TestForm>
class GameWindows
{
public:
    explicit GameWindows(Help withHelp)
    {
        if (withHelp == Help::With) {
            help.emplace(&race);
            race.setHelpWindow(&*help);
        }
    }

    // Puts the race window on the screen; false if it never got there.
    [[nodiscard]] bool show(Shown shown = Shown::Exposed)
    {
        race.show();
        if (!QTest::qWaitForWindowExposed(&race))
            return false;
        if (shown == Shown::Exposed)
            return true;
        race.activateWindow();
        return QTest::qWaitForWindowActive(&race);
    }

    // "Hilfe" clicked; false if the help window never reached the screen.
    [[nodiscard]] bool openHelp()
    {
        QTest::mouseClick(race.Button8, Qt::LeftButton);
        return help && QTest::qWaitForWindowExposed(&*help);
    }

    // Declared first: the help window is handed the race window, and goes
    // before it.
    Form race;
    std::optional<TForm2> help;
};

// Fresh windows for each function of a test object: its init() calls
// start() and its cleanup() stop(), so that no function finds what another
// left in the windows or in the game values. In between it stands for the
// race window, as a pointer would.
template <class Form = TestForm>
class WindowsPerTest
{
public:
    explicit WindowsPerTest(Help withHelp, Shown shown = Shown::Exposed) : m_withHelp(withHelp), m_shown(shown) {}

    [[nodiscard]] bool start()
    {
        m_windows = std::make_unique<GameWindows<Form>>(m_withHelp);
        return m_windows->show(m_shown);
    }
    void stop() { m_windows.reset(); }

    Form *get() const { return &m_windows->race; }
    Form &operator*() const { return m_windows->race; }
    Form *operator->() const { return get(); }
    TForm2 *help() const { return m_windows->help ? &*m_windows->help : nullptr; }
    [[nodiscard]] bool openHelp() const { return m_windows->openHelp(); }

private:
    Help m_withHelp;
    Shown m_shown;
    std::unique_ptr<GameWindows<Form>> m_windows;
};

// Answers the next message box that comes up: construct it just before the
// call that raises the box, which then returns once the box is answered.
// While the box is up, `inspect` sees it as the player would; then its OK
// button is clicked. A box that ignores the click is closed anyway, and one
// that never comes is given up on, so a test that waits for a box fails with
// a message instead of hanging in the box's event loop.
class NextMessageBox : public QObject
{
public:
    using Inspect = std::function<void(QMessageBox &)>;

    explicit NextMessageBox(Inspect inspect = {}) : m_inspect(std::move(inspect))
    {
        // The box's exec() runs its own event loop; the timer is served there.
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, &NextMessageBox::poll);
        m_poll.start();
    }

    bool answered() const { return m_answered; }
    // Whether a click on OK was what closed it.
    bool closedByOk() const { return m_closedByOk; }
    QString failure() const
    {
        return m_answered ? QString() : QStringLiteral("no message box came up");
    }

private:
    void poll()
    {
        // About ten seconds without a box: none is coming (one shows within
        // milliseconds), and the test has long gone on to fail.
        if (++m_polls > 1000) {
            m_poll.stop();
            return;
        }
        QMessageBox *box = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<QMessageBox *>(widget); candidate && candidate->isVisible())
                box = candidate;
        }
        if (!box)
            return;
        m_poll.stop();
        const QPointer<QMessageBox> guard = box;
        if (m_inspect)
            m_inspect(*box);
        if (guard && box->button(QMessageBox::Ok))
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        m_closedByOk = !guard || !box->isVisible();
        if (guard && box->isVisible())
            box->done(QMessageBox::Ok);
        m_answered = true;
    }

    Inspect m_inspect;
    QTimer m_poll;
    int m_polls = 0;
    bool m_answered = false;
    bool m_closedByOk = false;
};
