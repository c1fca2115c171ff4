#include "race/Unit1.h"

#include "cheatcode.h"
#include "common/betitems.h"
#include "common/colours.h"
#include "controls/browser.h"
#include "controls/errorbox.h"
#include "controls/messageline.h"
#include "controls/picture.h"
#include "controls/radiogroup.h"
#include "controls/spinedit.h"
#include "controls/stroke.h"
#include "controls/form.h"
#include "rules/movegen.h"
#include "rules/wholenumber.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

rules::Money TotalCredit = 0;
std::int32_t Stake = 0;
rules::Money RaceWinnings = 0;
std::array<int, rules::Lanes> Steps{};
std::int32_t RaceCount = 0;
std::uint32_t MoveSeed = 0;

namespace {

// The first lane's snail stands at the top of the track lines.
constexpr int LaneTop(int lane) { return LineTop + 56 * lane; }
constexpr int BetColumn(int lane) { return 32 + 112 * lane; }

constexpr rules::Money CheatBonus = 100000;
constexpr std::int32_t MasterRaceCount = 100;
constexpr rules::Money MasterBonus = 1000000;

QString money(rules::Money amount)
{
    return QString::fromStdString(rules::moneyText(amount));
}

using form::button;
using form::field;
using form::label;
using form::paintBackground;
using form::resultBox;

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    form::presentAsWindow(this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kriechderby"));
    // A fixed layout has nothing to show in a larger window, so the frame
    // offers no maximise button where the window manager reads these flags.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(744, 552);
    paintBackground(this, colours::Green);
    form::useClassicFont(this, 11);
    buildControls();
    form::darkTextOn(this, colours::Green);
    // Disabling the window takes the focus from its controls before the
    // window hears of it, so where the focus last was is kept as it moves.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now->window() == this)
            m_lastFocus = now;
    });
    form::centreOnDesktop(this);
    FormCreate();
}

TForm1::~TForm1()
{
    // The controls lose their focus while QWidget takes them down, after this
    // window's own members are gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TForm1::buildControls()
{
    const QPixmap snail(QStringLiteral(":/snail.png"));
    const char *imageNames[] = {"Image1", "Image2", "Image3", "Image4", "Image5"};
    const char *laneNames[] = {"Label1", "Label2", "Label3", "Label4", "Label5"};
    const char *placeNames[] = {"Label16", "Label17", "Label18", "Label19", "Label20"};
    const char *betNames[] = {"RadioGroup2", "RadioGroup3", "RadioGroup4", "RadioGroup5", "RadioGroup6"};
    const char *resultNames[] = {"Label10", "Label11", "Label12", "Label13", "Label14"};
    std::array<QLabel *, rules::Lanes> laneNumbers{};

    for (int k = 0; k < rules::Lanes; ++k) {
        const int top = LaneTop(k);
        laneNumbers[k] = label(this, laneNames[k], QString::number(k + 1), k == 4 ? 33 : 32, top + 16);

        auto *picture = new Picture(this);
        picture->setObjectName(QLatin1String(imageNames[k]));
        picture->setGeometry(HomeLeft, top, SnailSize, SnailSize);
        picture->setPixmap(snail);
        // Shown to assistive tools, named as the snail's bets are: with the
        // cheat on, a click on a snail bets on it, and a screen reader's
        // review of the window finds the five lanes by their snails. The
        // picture shows no text to name it by.
        picture->setAccessibleName(bets::snailItems()[k]);
        lanes[k] = picture;

        auto *place = label(this, placeNames[k], QString(), 128, top + 16);
        paintBackground(place, colours::Yellow);
        place->hide();
        placeLabels[k] = place;

        auto *bet = new RadioGroup(bets::snailItems()[k], bets::placeItems(), this);
        bet->setObjectName(QLatin1String(betNames[k]));
        bet->setGeometry(BetColumn(k), 360, 105, 105);
        bet->setItemIndex(k);
        placeBets[k] = bet;

        resultLabels[k] = resultBox(this, resultNames[k], QRect(BetColumn(k), 472, 105, 13), colours::Yellow);
    }
    std::tie(Image1, Image2, Image3, Image4, Image5) = std::tuple_cat(lanes);
    std::tie(Label1, Label2, Label3, Label4, Label5) = std::tuple_cat(laneNumbers);
    std::tie(Label16, Label17, Label18, Label19, Label20) = std::tuple_cat(placeLabels);
    std::tie(RadioGroup2, RadioGroup3, RadioGroup4, RadioGroup5, RadioGroup6) = std::tuple_cat(placeBets);
    std::tie(Label10, Label11, Label12, Label13, Label14) = std::tuple_cat(resultLabels);

    Button3 = button(this, "Button3", QStringLiteral("Vorbereitung"), QRect(32, 16, 73, 25));
    Button1 = button(this, "Button1", QStringLiteral("Start"), QRect(116, 16, 75, 25));
    Button11 = button(this, "Button11", QStringLiteral("Abbrechen"), QRect(200, 16, 75, 25));
    Button5 = button(this, "Button5", QStringLiteral("Unterbrechen"), QRect(288, 16, 75, 25));
    Button6 = button(this, "Button6", QStringLiteral("Fortsetzen"), QRect(376, 16, 75, 25));
    Button8 = button(this, "Button8", QStringLiteral("Hilfe"), QRect(552, 16, 75, 25));
    Button2 = button(this, "Button2", QStringLiteral("Beenden"), QRect(640, 16, 75, 25));
    Button5->setEnabled(false);
    Button6->setEnabled(false);

    RadioGroup1 = new RadioGroup(QStringLiteral("Sieger"), bets::snailItems(), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(632, 48, 97, 169);
    RadioGroup1->setItemIndex(0);

    Label7 = label(this, "Label7", QStringLiteral("Einsatz"), 632, 224);
    SpinEdit1 = new SpinEdit(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setGeometry(632, 240, 65, 22);
    SpinEdit1->setTextReader([](const QString &text) { return rules::parseWholeNumber(text.toStdString()); });
    SpinEdit1->setIncrement(100);
    SpinEdit1->setRange(0, 0);
    SpinEdit1->setValue(100);
    Label7->setBuddy(SpinEdit1);
    Label9 = label(this, "Label9", QStringLiteral("\u20ac"), 704, 240);
    QFont euro = Label9->font();
    euro.setPixelSize(13);
    Label9->setFont(euro);
    Label9->adjustSize();

    Label6 = label(this, "Label6", QStringLiteral("Gewinn"), 632, 264);
    Edit1 = field(this, "Edit1", QRect(632, 280, 49, 21));
    Label6->setBuddy(Edit1);
    Label8 = label(this, "Label8", QStringLiteral("Gesammt"), 632, 304);
    Edit3 = field(this, "Edit3", QRect(632, 320, 97, 21));
    Label8->setBuddy(Edit3);

    Ausgabe = new MessageLine(this);
    resultBox(Ausgabe, "Ausgabe", QRect(105, 336, 362, 13), colours::Yellow);

    Button4 = button(this, "Button4", QStringLiteral("Ausführung"), QRect(168, 496, 75, 25));
    Button4->hide();
    Button7 = button(this, "Button7", QStringLiteral("Cheat"), QRect(632, 496, 89, 25));
    Button7->hide();

    Label15 = label(this, "Label15", QStringLiteral("Kriechderby \u2013 das Schneckenrennen zum Mitwetten"), 32, 504);

    // Drawn over the snails, so they are created last and let clicks through.
    for (auto &line : m_trackLines) {
        line = new Stroke(Qt::black, this);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->hide();
    }
    m_trackLines[0]->setGeometry(StartLineX, LineTop, 1, LineBottom - LineTop + 1);
    m_trackLines[1]->setGeometry(FinishLineX, LineTop, 1, LineBottom - LineTop + 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);

    // Radio groups take part through their items, in item order, so that
    // the group keeps its place in the chain whichever item is selected; the
    // group itself lets Tab stop only on the selected one.
    const QList<QWidget *> order{Button1, Button2, RadioGroup1, Edit1, Edit3, Button3, RadioGroup2, RadioGroup3,
                                 RadioGroup4, RadioGroup5, RadioGroup6, Button4, Button5, Button6, Button7, Button8,
                                 SpinEdit1, Button11};
    QWidget *previous = nullptr;
    for (QWidget *widget : order) {
        QList<QWidget *> stops{widget};
        if (auto *group = qobject_cast<RadioGroup *>(widget)) {
            stops.clear();
            for (int i = 0; i < group->count(); ++i)
                stops.append(group->item(i));
        }
        for (QWidget *stop : stops) {
            if (previous)
                setTabOrder(previous, stop);
            previous = stop;
        }
    }

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(Button11, &QPushButton::clicked, this, &TForm1::Button11Click);
    connect(Image1, &Picture::clicked, this, &TForm1::Image1Click);
    connect(Image2, &Picture::clicked, this, &TForm1::Image2Click);
    connect(Image3, &Picture::clicked, this, &TForm1::Image3Click);
    connect(Image4, &Picture::clicked, this, &TForm1::Image4Click);
    connect(Image5, &Picture::clicked, this, &TForm1::Image5Click);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    // The keys a desktop player tries first. Each clicks its button, and a
    // click does nothing while the button, or this whole window behind help,
    // is disabled. Both are the very keys the player is promised, named
    // outright: Qt's standard keys follow the platform's key scheme, which
    // can lack one (Qt's Windows-style scheme, which some platforms fall back
    // to, has no quit key) or change from one Qt release to the next.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, Button8, &QPushButton::click);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, Button2,
            &QPushButton::click);
}

void TForm1::FormCreate()
{
    TotalCredit = 0;
    RaceCount = 0;
    const QTime now = QDateTime::currentDateTimeUtc().time();
    MoveSeed = rules::seedFromTime(now.hour(), now.minute(), now.second(), now.msec());
    Edit3->setText(money(TotalCredit));
    Edit1->setText(money(RaceWinnings));
}

void TForm1::Button1Click()
{
    ++RaceCount;
    Aborted = false;
    Button5->setEnabled(true);
    Button6->setEnabled(false);
    // During the rerun of an invalid race its message stays on the line.
    if (!RerunPending)
        Ausgabe->showMessage(QStringLiteral("Die Schnecken rennen..."));
    clearResults();

    const QString text = SpinEdit1->text();
    const auto stake = rules::parseWholeNumber(text.toStdString());
    if (!stake) {
        showError(QStringLiteral("'%1' ist kein gültiger Integerwert."), text);
        return;
    }
    Stake = *stake;
    Edit3->setText(money(TotalCredit));
    putSnailsHome();
    RaceWinnings = 0;
    Timer1->start();
}

void TForm1::Button2Click()
{
    close();
}

void TForm1::Button3Click()
{
    Aborted = false;
    putSnailsHome();
    drawTrackLines();
    Timer1->stop();
    Button5->setEnabled(true);
    Button6->setEnabled(false);
    Ausgabe->clear();
    clearResults();
}

void TForm1::Button4Click()
{
    const auto places = rules::rank({Image1->x(), Image2->x(), Image3->x(), Image4->x(), Image5->x()});
    if (!places) {
        Ausgabe->showMessage(QStringLiteral("Das Rennen ist Ungültig! Das nächste Rennen startet jetzt."));
        RerunPending = true;
        Button1Click();
        return;
    }
    RerunPending = false;
    QString message = QStringLiteral("Schnecke %1 hat gewonnen.").arg(rules::winnerLane(*places) + 1);
    for (int k = 0; k < rules::Lanes; ++k) {
        placeLabels[k]->setText(QStringLiteral("Platz %1 ").arg((*places)[k]));
        placeLabels[k]->adjustSize();
        placeLabels[k]->show();
    }

    rules::Bets bets;
    bets.winner = RadioGroup1->itemIndex();
    for (int k = 0; k < rules::Lanes; ++k)
        bets.places[k] = placeBets[k]->itemIndex();
    const rules::Settlement settlement = rules::settle(*places, bets, Stake);
    if (settlement.winnerRight)
        message += QStringLiteral(" Sie hatten recht!");
    Ausgabe->showMessage(message);
    for (int k = 0; k < rules::Lanes; ++k) {
        if (settlement.placeRight[k])
            resultLabels[k]->setText(*settlement.placeRight[k] ? QStringLiteral("Gewonnen!") : QStringLiteral("Verloren!"));
    }

    // Each race is settled from zero: a race run without "Start" must not pay
    // the previous race's winnings a second time.
    RaceWinnings = settlement.winnings;
    TotalCredit = rules::addMoney(TotalCredit, RaceWinnings);
    showMoney();
    Button5->setEnabled(false);
}

void TForm1::Button5Click()
{
    Timer1->stop();
    Button6->setEnabled(true);
    Button5->setEnabled(false);
}

void TForm1::Button6Click()
{
    Timer1->start();
    Button6->setEnabled(false);
    Button5->setEnabled(true);
}

void TForm1::Button7Click()
{
    Button7->hide();
    if (SpinEdit1->value() == CheatCode) {
        CheatActive = true;
        TotalCredit = rules::addMoney(TotalCredit, CheatBonus);
        setWindowTitle(QStringLiteral("Kriechderby - Ich weiß nicht, warum du schummeln musst ..."));
        Ausgabe->showMessage(QStringLiteral("Barnabo hat dir ja anscheinend erlaubt zu cheaten."));
    } else {
        setWindowTitle(QStringLiteral("Kriechderby - Wer will hier denn wohl schummeln?"));
        Ausgabe->showMessage(QStringLiteral("DU darfst nicht schummeln!"));
        CheatLocked = true;
    }
    // The field served as the code entry; it goes back to the usual stake.
    SpinEdit1->setValue(100);
    if (RaceCount == MasterRaceCount) {
        TotalCredit = rules::addMoney(TotalCredit, MasterBonus);
        setWindowTitle(QStringLiteral("Kriechderby - Der Meister der Kriechderby"));
    }
}

void TForm1::Button8Click()
{
    if (!m_help && m_makeHelp)
        m_help = std::exchange(m_makeHelp, nullptr)();
    if (!m_help)
        return;
    // Not modal: the race window's timer goes on, so a running race is still
    // run and judged behind the help window. Disabling the window as a whole
    // keeps every one of its controls from taking input meanwhile. That comes
    // first: on Wayland, disabling the window sends the desktop a request to
    // activate it, and a desktop that honours the last request would leave
    // help behind it.
    setEnabled(false);
    browser::showWindow(m_help);
    m_help->raise();
    m_help->activateWindow();
}

void TForm1::Button11Click()
{
    Aborted = true;
    Timer1->stop();
    Button5->setEnabled(false);
    Button6->setEnabled(false);
}

void TForm1::FormDblClick()
{
    if (!CheatLocked && !CheatActive)
        Button7->show();
}

void TForm1::Image1Click() { pickWinner(0); }
void TForm1::Image2Click() { pickWinner(1); }
void TForm1::Image3Click() { pickWinner(2); }
void TForm1::Image4Click() { pickWinner(3); }
void TForm1::Image5Click() { pickWinner(4); }

void TForm1::Timer1Timer()
{
    // Abbrechen stops the timer, and Qt sends no tick of a stopped timer. The
    // rule is the tick's own all the same: a tick after Abbrechen moves and
    // draws nothing, whoever runs it, as the tests and the soak program run
    // ticks by hand.
    if (Aborted)
        return;
    // A field that has already finished (a start that failed on its stake
    // leaves it where it stopped, and pause and resume can set the timer going
    // again) is not run on: it would run past the track and be paid twice.
    if (std::any_of(lanes.begin(), lanes.end(), [](const Picture *snail) { return snail->x() > FinishLineX; })) {
        Timer1->stop();
        Button5->setEnabled(false);
        return;
    }
    // All five steps are drawn before any snail moves, so a seed replays the
    // same race whatever happens on screen.
    for (int &step : Steps)
        step = static_cast<int>(rules::draw(MoveSeed, rules::StepRange));

    QRegion moved;
    for (int k = 0; k < rules::Lanes; ++k) {
        Picture *snail = lanes[k];
        moved += snail->geometry();
        snail->move(snail->x() + Steps[k], snail->y());
        moved += snail->geometry();
    }
    // Every tick must be on screen before the next, not whenever the event
    // loop next finds time to paint.
    repaint(moved);

    for (const Picture *snail : lanes) {
        // A snail standing exactly on the line has not finished: only a left
        // edge past it puts the whole picture beyond the line.
        if (snail->x() > FinishLineX) {
            Timer1->stop();
            // Called directly rather than through the hidden button: while the
            // help window has disabled this window, a button's click() does
            // nothing, but the race must still be judged.
            Button4Click();
            break;
        }
    }
    drawTrackLines();
}

bool TForm1::trackLinesShown() const
{
    return !m_trackLines[0]->isHidden() && !m_trackLines[1]->isHidden();
}

void TForm1::showError(const QString &wording, const QString &typed)
{
    browser::ask(new ErrorBox(QStringLiteral("Kriechderby"), wording, typed, this));
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window hears of every key and click here, before any control: a
    // disabled button keeps clicks to itself.
    if (QWindow *window = windowHandle())
        window->installEventFilter(this);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Behind help, a press on this window means the desktop left the player
    // here.
    if (watched == windowHandle() && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress))
        passFocusToHelp();
    return QWidget::eventFilter(watched, event);
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        // Back to where the player was before another window, such as help,
        // took the input away.
        if (isEnabled() && m_lastFocus && m_lastFocus->isEnabled() && m_lastFocus->isVisible())
            m_lastFocus->setFocus(Qt::ActiveWindowFocusReason);
        break;
    case QEvent::ActivationChange:
        // Alt+Tab, a click, or a desktop that would not give help the focus.
        // Handed on once Qt is done with the activation: Qt asks the desktop
        // to activate this window itself meanwhile, and a desktop that keeps
        // only the last of several requests would otherwise stay here.
        if (isActiveWindow())
            QMetaObject::invokeMethod(this, &TForm1::passFocusToHelp, Qt::QueuedConnection);
        break;
    case QEvent::WindowStateChange:
        // A frame drawn by Qt itself offers maximise whatever the flags say,
        // and double clicks on the title bar ask for it too. Undone once the
        // request has run its course, so that the platform hears of both.
        if (windowState() & Qt::WindowMaximized)
            QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); });
        break;
    default:
        break;
    }
}

void TForm1::passFocusToHelp()
{
    // As a window blocked by a dialog hands the focus on to it: otherwise a
    // keyboard player would sit on a window where no key does anything.
    if (isEnabled() || !m_help || !m_help->isVisible())
        return;
    m_help->raise();
    m_help->activateWindow();
}

void TForm1::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Labels, group boxes and disabled buttons pass their double clicks on to
    // the window; only a double click on bare background counts.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
        FormDblClick();
    event->accept();
}

void TForm1::putSnailsHome()
{
    for (Picture *snail : lanes)
        snail->move(HomeLeft, snail->y());
}

void TForm1::clearResults()
{
    for (QLabel *result : resultLabels)
        result->clear();
    for (QLabel *place : placeLabels)
        place->hide();
}

void TForm1::drawTrackLines()
{
    for (QWidget *line : m_trackLines)
        line->show();
}

void TForm1::showMoney()
{
    Edit3->setText(money(TotalCredit));
    Edit1->setText(money(RaceWinnings));
}

void TForm1::pickWinner(int lane)
{
    if (CheatActive)
        RadioGroup1->setItemIndex(lane);
}
