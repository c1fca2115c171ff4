#pragma once

#include "controls/messageline.h"
#include "rules/evaluation.h"
#include "rules/money.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class Picture;
class RadioGroup;
class SpinEdit;

// Track geometry, client pixels of the race window.
constexpr int HomeLeft = 56;      // left edge of every snail at the start
constexpr int StartLineX = 105;   // HomeLeft plus the picture width
constexpr int FinishLineX = 465;  // a left edge past this has finished
constexpr int LineTop = 48;
constexpr int LineBottom = 321;

// The game's values live for the whole run and are shared by the race window's
// handlers; the money is 64-bit so that a long winning streak cannot wrap.
extern rules::Money TotalCredit;
extern std::int32_t Stake;
extern rules::Money RaceWinnings;
extern std::array<int, rules::Lanes> Steps;
extern std::int32_t RaceCount;
extern std::uint32_t MoveSeed;

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    QPushButton *Button1;   // Start
    QPushButton *Button2;   // Beenden
    QPushButton *Button3;   // Vorbereitung
    QPushButton *Button4;   // never shown: carries the evaluation
    QPushButton *Button5;   // Unterbrechen
    QPushButton *Button6;   // Fortsetzen
    QPushButton *Button7;   // Cheat
    QPushButton *Button8;   // Hilfe
    QPushButton *Button11;  // Abbrechen
    Picture *Image1, *Image2, *Image3, *Image4, *Image5;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    QLabel *Label6, *Label7, *Label8, *Label9;
    QLabel *Label10, *Label11, *Label12, *Label13, *Label14;
    QLabel *Label15;
    QLabel *Label16, *Label17, *Label18, *Label19, *Label20;
    MessageLine *Ausgabe;
    RadioGroup *RadioGroup1;
    RadioGroup *RadioGroup2, *RadioGroup3, *RadioGroup4, *RadioGroup5, *RadioGroup6;
    SpinEdit *SpinEdit1;
    QLineEdit *Edit1;
    QLineEdit *Edit3;
    QTimer *Timer1;

    std::array<Picture *, rules::Lanes> lanes{};
    std::array<RadioGroup *, rules::Lanes> placeBets{};
    std::array<QLabel *, rules::Lanes> resultLabels{};
    std::array<QLabel *, rules::Lanes> placeLabels{};

    bool CheatLocked = false;
    bool CheatActive = false;
    bool RerunPending = false;
    bool Aborted = false;

    // The window shown by "Hilfe"; it hands input back when it closes.
    void setHelpWindow(QWidget *help) { m_help = help; }
    // The same, made by makeHelp when "Hilfe" is first asked for: a window
    // nobody may ever open need not slow every start of the game.
    void setHelpMaker(std::function<QWidget *()> makeHelp) { m_makeHelp = std::move(makeHelp); }

    bool trackLinesShown() const;

public slots:
    void FormCreate();
    void FormDblClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button11Click();
    void Image1Click();
    void Image2Click();
    void Image3Click();
    void Image4Click();
    void Image5Click();
    void Timer1Timer();

protected:
    // The only place the error box is raised; tests replace it so that no
    // modal box stops them. The wording holds %1 where the typed text goes.
    virtual void showError(const QString &wording, const QString &typed);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void buildControls();
    void putSnailsHome();
    void clearResults();
    void drawTrackLines();
    void showMoney();
    void pickWinner(int lane);
    void passFocusToHelp();

    std::array<QWidget *, 2> m_trackLines{};
    QWidget *m_help = nullptr;
    std::function<QWidget *()> m_makeHelp;
    QPointer<QWidget> m_lastFocus;
};
