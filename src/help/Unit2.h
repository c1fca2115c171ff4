#pragma once

#include "rules/lanes.h"

#include <QWidget>

#include <array>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;

// The help window: a still copy of the race window's controls, each with a
// short explanation beside it. Its buttons, radio groups and fields behave as
// such controls do but are wired to nothing.
class TForm2 : public QWidget
{
    Q_OBJECT

public:
    // raceWindow is the window that "Hilfe" disabled; closing this window
    // enables it again. It must not be the parent: a disabled window disables
    // its child windows too, and this one has to stay usable.
    explicit TForm2(QWidget *raceWindow, QWidget *parent = nullptr);

    QPushButton *Button2;  // Start
    QPushButton *Button3;  // Beenden
    QPushButton *Button4;  // Vorbereitung
    QPushButton *Button6;  // Abbrechen
    QPushButton *Button7;  // Fortsetzen
    QPushButton *Button9;  // Hilfe
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    QLabel *Label6, *Label7, *Label8, *Label9;
    QLabel *Label10, *Label11, *Label12, *Label13, *Label14;
    QLabel *Label15, *Label16, *Label17, *Label18, *Label19, *Label20, *Label21;
    QLabel *Label22, *Label23, *Label24, *Label25, *Label26;
    QLabel *Label27, *Label28, *Label29, *Label30, *Label31;
    QLabel *Label32, *Label33, *Label34, *Label35, *Label36;
    QLabel *Ausgabe;
    RadioGroup *RadioGroup1;
    RadioGroup *RadioGroup2, *RadioGroup3, *RadioGroup4, *RadioGroup5, *RadioGroup6;
    QLineEdit *Edit1, *Edit2, *Edit3;

    std::array<RadioGroup *, rules::Lanes> placeBets{};
    std::array<QLabel *, rules::Lanes> resultLabels{};

public slots:
    void FormClose();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();

    QWidget *m_raceWindow;
};
