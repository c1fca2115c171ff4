#include "help/Unit2.h"

#include "common/betitems.h"
#include "common/colours.h"
#include "controls/radiogroup.h"
#include "controls/form.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <tuple>

namespace {

using rules::Lanes;

// Left edge of the column that holds a snail's place bet and its notes.
constexpr int BetColumn(int lane) { return 16 + 112 * lane; }

using form::field;
using form::label;
using form::paintBackground;
using form::resultBox;

// Narrower than this and a text no longer reads as the window's font.
constexpr int NarrowestStretch = 90;

bool fits(const QLabel *label, const QFont &font)
{
    const QRect box = label->contentsRect();
    return box.contains(QFontMetrics(font).boundingRect(box, Qt::TextWordWrap | label->alignment(), label->text()));
}

// The explanation boxes were sized for the classic UI font, which is narrower
// than the stand-ins most systems offer, so a text may need more lines than
// its box holds. It is then set just as much narrower as it takes; where even
// the narrowest setting is not enough, the box grows downwards instead, which
// the space below such a box allows.
void fitToBox(QLabel *label)
{
    QFont trial = label->font();
    const auto fitsAt = [&](int stretch) {
        trial.setStretch(stretch);
        return fits(label, trial);
    };
    if (fitsAt(100))
        return;
    if (!fitsAt(NarrowestStretch)) {
        label->resize(label->width(), label->heightForWidth(label->width()));
        return;
    }
    // Every glyph's advance grows with the stretch, so a text that fits at
    // one stretch fits at every narrower one: halving the range finds the
    // widest that fits with a few trial fonts, where stepping down one by one
    // loaded every stretch in between, each a font of its own to set up.
    int fitting = NarrowestStretch;
    int tooWide = 100;
    while (tooWide - fitting > 1) {
        const int middle = (fitting + tooWide) / 2;
        if (fitsAt(middle))
            fitting = middle;
        else
            tooWide = middle;
    }
    // Only the stretch is set here; family and size stay the window's.
    QFont narrower;
    narrower.setStretch(fitting);
    label->setFont(narrower);
}

// An explanation broken into lines inside a fixed box, read from the top.
QLabel *note(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(geometry);
    result->setWordWrap(true);
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fitToBox(result);
    return result;
}

} // namespace

TForm2::TForm2(QWidget *raceWindow, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_raceWindow(raceWindow)
{
    form::presentAsWindow(this);
    form::activateOnceShown(this);
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Hilfe"));
    // 810 × 583 with the frame: a sizeable border of 4 pixels on each side
    // and a 19-pixel title bar leave this client area, which holds every
    // control with a few pixels to spare.
    resize(802, 556);
    paintBackground(this, colours::Blue);
    form::useClassicFont(this, 11);
    // Help never keeps the game running: closing the race window ends the
    // program even while this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildControls();
    form::darkTextOn(this, colours::Blue);
    // Help is read and put away, as a dialog is.
    auto *putAway = new QShortcut(QKeySequence::Cancel, this);
    connect(putAway, &QShortcut::activated, this, &QWidget::close);
    form::centreOnDesktop(this);
}

void TForm2::buildControls()
{
    Button4 = form::button(this, "Button4", QStringLiteral("Vorbereitung"), QRect(24, 16, 73, 25));
    Label1 = note(this, "Label1", QStringLiteral("Bereitet das Kriechderby vor."), QRect(24, 48, 89, 41));
    Button2 = form::button(this, "Button2", QStringLiteral("Start"), QRect(120, 16, 75, 25));
    Label2 = note(this, "Label2", QStringLiteral("Startet das Kriechderby."), QRect(120, 48, 89, 41));
    Button6 = form::button(this, "Button6", QStringLiteral("Abbrechen"), QRect(216, 16, 75, 25));
    Label3 = note(this, "Label3", QStringLiteral("Bricht das Kriechderby ab."), QRect(216, 48, 89, 41));
    Button7 = form::button(this, "Button7", QStringLiteral("Fortsetzen"), QRect(312, 16, 75, 25));
    Label4 = note(this, "Label4", QStringLiteral("Setzt das Kriechderby fort."), QRect(312, 48, 89, 41));
    Button9 = form::button(this, "Button9", QStringLiteral("Hilfe"), QRect(592, 16, 75, 25));
    Label5 = note(this, "Label5", QStringLiteral("Startet dieses Hilfe Programm."), QRect(592, 48, 89, 33));
    Button3 = form::button(this, "Button3", QStringLiteral("Beenden"), QRect(688, 16, 75, 25));
    Label16 = note(this, "Label16", QStringLiteral("Beendet das gesamte Programm."), QRect(688, 48, 97, 33));

    Label35 = label(this, "Label35", QStringLiteral("Hinweis"), 112, 104);
    Label36 = note(this, "Label36",
                   QStringLiteral("Sie können ebenfalls auf den Sieger setzen, indem Sie auf die gewünschte Schnecke "
                                  "klicken, wenn Sie den Cheat aktiviert haben."),
                   QRect(112, 120, 241, 41));
    Label17 = label(this, "Label17", QStringLiteral("Hier wird der Sieger des Rennens ausgegeben."), 152, 184);
    Ausgabe = resultBox(this, "Ausgabe", QRect(89, 208, 362, 13), colours::Yellow);

    // Four of these run "Platz" and "von" together. The help texts are kept
    // letter for letter, so leave them be.
    const QString placeNotes[] = {
        QStringLiteral("Hier können Sie auf den Platz von Schnecke 1 setzen."),
        QStringLiteral("Hier können Sie auf den Platzvon Schnecke 2 setzen."),
        QStringLiteral("Hier können Sie auf den Platzvon Schnecke 3 setzen."),
        QStringLiteral("Hier können Sie auf den Platzvon Schnecke 4 setzen."),
        QStringLiteral("Hier können Sie auf den Platzvon Schnecke 5 setzen."),
    };
    const char *placeNoteNames[] = {"Label22", "Label23", "Label24", "Label25", "Label26"};
    const char *betNames[] = {"RadioGroup2", "RadioGroup3", "RadioGroup4", "RadioGroup5", "RadioGroup6"};
    const char *resultNames[] = {"Label10", "Label11", "Label12", "Label13", "Label14"};
    const char *resultNoteNames[] = {"Label27", "Label28", "Label29", "Label30", "Label31"};
    std::array<QLabel *, Lanes> placeNoteLabels{};
    std::array<QLabel *, Lanes> resultNoteLabels{};
    for (int k = 0; k < Lanes; ++k) {
        const int left = BetColumn(k);
        placeNoteLabels[k] = note(this, placeNoteNames[k], placeNotes[k], QRect(left, 264, 105, 41));

        auto *bet = new RadioGroup(bets::snailItems()[k], bets::placeItems(), this);
        bet->setObjectName(QLatin1String(betNames[k]));
        bet->setGeometry(left, 312, 105, 105);
        bet->setItemIndex(k);
        placeBets[k] = bet;

        resultLabels[k] = resultBox(this, resultNames[k], QRect(left, 456, 105, 13), colours::Yellow);
        resultNoteLabels[k] =
            note(this, resultNoteNames[k],
                 QStringLiteral("Hier wird das Ergebnis Ihrer Wette auf Schnecke %1 ausgegeben.").arg(k + 1),
                 QRect(left, 472, 105, 52));
    }
    std::tie(Label22, Label23, Label24, Label25, Label26) = std::tuple_cat(placeNoteLabels);
    std::tie(RadioGroup2, RadioGroup3, RadioGroup4, RadioGroup5, RadioGroup6) = std::tuple_cat(placeBets);
    std::tie(Label10, Label11, Label12, Label13, Label14) = std::tuple_cat(resultLabels);
    std::tie(Label27, Label28, Label29, Label30, Label31) = std::tuple_cat(resultNoteLabels);

    Label18 = note(this, "Label18", QStringLiteral("Hier können Sie auf den Sieger des Rennens setzen."),
                   QRect(600, 104, 73, 73));
    RadioGroup1 = new RadioGroup(QStringLiteral("Sieger"), bets::snailItems(), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(680, 88, 97, 105);
    RadioGroup1->setItemIndex(0);

    Label19 = note(this, "Label19", QStringLiteral("Hier können Sie ihren Einsatz eingeben."), QRect(592, 200, 89, 41));
    Label7 = label(this, "Label7", QStringLiteral("Einsatz"), 688, 200);
    Edit2 = field(this, "Edit2", QRect(688, 216, 49, 21));
    // Named by their labels, as the race window's fields are: a screen
    // reader would otherwise say only that an edit field has the focus.
    Label7->setBuddy(Edit2);
    Label9 = label(this, "Label9", QStringLiteral("€"), 744, 216);

    Label20 = note(this, "Label20", QStringLiteral("Hier wird Ihr Gewinn in diesem Spiel ausgegeben."),
                   QRect(592, 248, 89, 41));
    Label6 = label(this, "Label6", QStringLiteral("Gewinn"), 688, 248);
    Edit1 = field(this, "Edit1", QRect(688, 264, 49, 21));
    Label6->setBuddy(Edit1);

    Label21 = note(this, "Label21", QStringLiteral("Hier wird Ihr Gesamtgewinn aus allen Spielen ausgegeben."),
                   QRect(592, 296, 89, 41));
    Label8 = label(this, "Label8", QStringLiteral("Gesammt"), 688, 296);
    Edit3 = field(this, "Edit3", QRect(688, 312, 97, 21));
    Label8->setBuddy(Edit3);

    Label32 = label(this, "Label32", QStringLiteral("Hinweis"), 592, 360);
    Label33 = note(this, "Label33",
                   QStringLiteral("Geben Sie den Einsatz immer ohne Irgendwelche Währungszeichen ein. Außerdem können "
                                  "Sie eine datei für den MediaPlayer auswählen, indem Sie auf Öffnen klicken."),
                   QRect(592, 376, 193, 65));
    Label34 = note(this, "Label34",
                   QStringLiteral("Kriechderby ist freie Software unter der MIT-Lizenz und darf frei "
                                  "weitergegeben werden."),
                   QRect(592, 472, 201, 41));
    Label15 = label(this, "Label15", QStringLiteral("Viel Glück beim Kriechderby!"), 624, 520);
}

void TForm2::FormClose()
{
    if (!m_raceWindow)
        return;
    // The race window gives its focus back to where it was by itself.
    m_raceWindow->setEnabled(true);
    m_raceWindow->activateWindow();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    FormClose();
    // Accepting only hides the window: it keeps its state and the next
    // "Hilfe" shows it again.
    event->accept();
}
