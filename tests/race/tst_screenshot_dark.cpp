#include "formfixture.h"
#include "contrast.h"
#include "expectedcolours.h"
#include "screenshots.h"

#include "controls/radiogroup.h"
#include "controls/spinedit.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QtTest>

#include <cmath>

// Runs on a real X server (xvfb-run) under a dark desktop theme, which hands
// every window light text. The game's own green, yellow and blue surfaces
// must carry dark text all the same; controls that paint their own background
// may follow the theme, as long as their text stands out from it.
class TestScreenshotDark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void raceWindowAfterARace_data();
    void raceWindowAfterARace();
    void helpWindow();
};

namespace {

using contrast::commonest;
using contrast::luminance;

QRect inWindow(const QWidget *widget, const QRect &rect)
{
    return QRect(widget->mapTo(widget->window(), rect.topLeft()), rect.size());
}

// A text drawn straight onto one of the game's surfaces.
struct TextOnSurface
{
    QString name;
    QRect box;  // window coordinates
    QColor surface;
};

// Fusion shades the inside of a group box a little, so a radio item's
// surface is a few steps off the window's colour.
bool nearly(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
        && std::abs(a.blue() - b.blue()) <= 8;
}

// Dark text blends between its own colour and the surface, so no pixel of it
// is ever lighter than the surface; light text is. And somewhere its strokes
// must be really dark, which also proves that the box holds text at all.
QString darkTextProblem(const QImage &shot, const TextOnSurface &text)
{
    const QColor ground = commonest(shot, text.box);
    if (!nearly(ground, text.surface))
        return QStringLiteral("%1: box shows %2, not its surface %3").arg(text.name, ground.name(), text.surface.name());
    const double surface = luminance(ground);
    const double darkEnough = std::min(0.1, surface / 2);
    QRgb darkest = ground.rgb();
    for (int y = text.box.top(); y <= text.box.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = text.box.left(); x <= text.box.right(); ++x) {
            if (luminance(line[x]) > surface + 0.02)
                return QStringLiteral("%1: %2 at (%3, %4) is lighter than the surface %5")
                    .arg(text.name, QColor(line[x]).name())
                    .arg(x)
                    .arg(y)
                    .arg(ground.name());
            if (luminance(line[x]) < luminance(darkest))
                darkest = line[x];
        }
    }
    if (luminance(darkest) >= darkEnough)
        return QStringLiteral("%1: darkest pixel %2 (luminance %3) is not dark")
            .arg(text.name, QColor(darkest).name())
            .arg(luminance(darkest), 0, 'f', 3);
    return {};
}

QStringList darkTextProblems(const QImage &shot, const QList<TextOnSurface> &texts)
{
    QStringList problems;
    for (const TextOnSurface &text : texts) {
        if (const QString problem = darkTextProblem(shot, text); !problem.isEmpty())
            problems.append(problem);
    }
    return problems;
}

// Every text of a window that sits on a surface of the game's own: its labels
// (on the yellow when they fill their box), radio items and group titles.
QList<TextOnSurface> textsOnSurfaces(QWidget *window, const QColor &surface)
{
    QList<TextOnSurface> texts;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty())
            texts.append({label->objectName(), inWindow(label, label->rect()),
                          label->autoFillBackground() ? expected::Yellow : surface});
    }
    for (const RadioGroup *group : window->findChildren<RadioGroup *>()) {
        QStyleOptionGroupBox frame;
        frame.initFrom(group);
        frame.text = group->title();
        frame.textAlignment = group->alignment();
        frame.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        frame.lineWidth = 1;
        const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &frame, QStyle::SC_GroupBoxLabel, group);
        texts.append({group->objectName() + QStringLiteral(" title"), inWindow(group, title), surface});

        for (int i = 0; i < group->count(); ++i) {
            const QRadioButton *item = group->item(i);
            QStyleOptionButton option;
            option.initFrom(item);
            option.text = item->text();
            const QRect caption = item->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, item);
            texts.append({QStringLiteral("%1 %2").arg(group->objectName(), item->text()), inWindow(item, caption),
                          surface});
        }
    }
    return texts;
}

// Buttons and fields paint their own background in the theme's colours; the
// text only has to stand out from it, by at least the ratio asked of body
// text. The stake field's arrows are no text, but the player must see them to
// know that the field steps: graphics need a ratio of 3 by the same rules.
QStringList unreadableControls(const QImage &shot, QWidget *window)
{
    struct Content
    {
        QString name;
        QRect box;
        double least;
    };
    QList<Content> contents;
    for (const QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->isVisible() && button->isEnabled())
            contents.append({button->objectName(), inWindow(button, button->rect().adjusted(3, 3, -3, -3)),
                             contrast::ForText});
    }
    for (const QLineEdit *field : window->findChildren<QLineEdit *>()) {
        if (field->isVisible() && field->isEnabled() && !field->text().isEmpty())
            contents.append({field->parentWidget() == window ? field->objectName() : field->parentWidget()->objectName(),
                             inWindow(field, field->rect().adjusted(2, 2, -2, -2)), contrast::ForText});
    }
    for (const SpinEdit *spin : window->findChildren<SpinEdit *>()) {
        const QRect field = spin->findChild<QLineEdit *>()->geometry();
        const QRect arrows(field.right() + 3, 3, spin->width() - field.right() - 6, spin->height() - 6);
        if (spin->isVisible() && spin->isEnabled())
            contents.append({spin->objectName() + QStringLiteral(" arrows"), inWindow(spin, arrows),
                             contrast::ForGraphics});
    }

    QStringList problems;
    for (const Content &content : contents) {
        if (const double strongest = contrast::strongest(shot, content.box); strongest < content.least)
            problems.append(QStringLiteral("%1: contrast %2 with its background, below %3")
                                .arg(content.name)
                                .arg(strongest, 0, 'f', 2)
                                .arg(content.least));
    }
    return problems;
}

} // namespace

void TestScreenshotDark::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString setUp = QStringLiteral(
        "the dark desktop theme is not in force; it needs QT_QPA_PLATFORMTHEME=gtk3, GTK_THEME=Adwaita:dark and "
        "the Debian package qt6-gtk-platformtheme (scripts/install-deps.sh)");
    const QColor themeText = QApplication::palette().color(QPalette::WindowText);
    QVERIFY2(luminance(themeText) > 0.5,
             qPrintable(QStringLiteral("%1: window text is %2").arg(setUp, themeText.name())));

    // And the theme's light text really reaches the screen on a plain window.
    QWidget plain;
    plain.resize(200, 40);
    QLabel text(QStringLiteral("Kriechderby"), &plain);
    text.move(10, 10);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    const auto lightest = [&](const QImage &shot) {
        QColor light(Qt::black);
        for (int y = text.y(); y < text.y() + text.height(); ++y) {
            for (int x = text.x(); x < text.x() + text.width(); ++x) {
                if (luminance(shot.pixelColor(x, y)) > luminance(light))
                    light = shot.pixelColor(x, y);
            }
        }
        return light;
    };
    const QImage shot = grabScreenWhen(&plain, [&](const QImage &s) { return luminance(lightest(s)) > 0.5; });
    saveScreenshot(shot, QStringLiteral("dark-theme-plain"));
    QVERIFY2(luminance(lightest(shot)) > 0.5,
             qPrintable(QStringLiteral("%1: a plain label's lightest pixel is %2").arg(setUp, lightest(shot).name())));
}

// Each colour group of the palette: the window in front, another window in
// front of it, and help open, which disables the race window.
enum class RaceWindowState { Active, Inactive, DisabledBehindHelp };

void TestScreenshotDark::raceWindowAfterARace_data()
{
    QTest::addColumn<RaceWindowState>("state");
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("active") << RaceWindowState::Active << QStringLiteral("dark-race");
    QTest::newRow("inactive, another window in front")
        << RaceWindowState::Inactive << QStringLiteral("dark-race-inactive");
    QTest::newRow("disabled behind help") << RaceWindowState::DisabledBehindHelp << QStringLiteral("dark-race-disabled");
}

void TestScreenshotDark::raceWindowAfterARace()
{
    QFETCH(RaceWindowState, state);
    QFETCH(QString, screenshot);
    GameWindows windows(Help::With);
    QVERIFY(windows.show(Shown::Active));
    TestForm &form = windows.race;

    // Lane 1 wins, 3 comes second, 2 third: some place bets win, some lose.
    form.placeSnails({500, 460, 480, 440, 420});
    form.Button4Click();
    QCOMPARE(form.Label16->text(), QStringLiteral("Platz 1 "));
    QCOMPARE(form.Label10->text(), QStringLiteral("Gewonnen!"));
    QCOMPARE(form.Label11->text(), QStringLiteral("Verloren!"));
    QVERIFY(!form.Ausgabe->text().isEmpty());

    // Clear of the race window, which sits in the middle of the screen.
    QWidget other;
    other.setGeometry(0, 0, 40, 40);
    if (state == RaceWindowState::Inactive) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!form.isActiveWindow());
    }
    if (state == RaceWindowState::DisabledBehindHelp) {
        QVERIFY(windows.openHelp());
        QVERIFY(!form.isEnabled());
        // Help covers the race window; lifting it above help changes neither
        // which window is active nor that it is disabled.
        form.raise();
    }

    const QList<TextOnSurface> texts = textsOnSurfaces(&form, expected::Green);
    // Five lanes, five places, five results, the message line, four captions
    // and the footer; six groups of a title and five items.
    QCOMPARE(texts.size(), 5 + 5 + 5 + 1 + 4 + 1 + 6 * 6);
    const QImage shot = grabScreenWhen(&form, [&](const QImage &s) { return darkTextProblems(s, texts).isEmpty(); });
    saveScreenshot(shot, screenshot);
    QStringList problems = darkTextProblems(shot, texts);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // A disabled control may fade as far as its theme likes.
    if (state != RaceWindowState::DisabledBehindHelp) {
        problems = unreadableControls(shot, &form);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
    QCOMPARE(form.isActiveWindow(), state == RaceWindowState::Active);
}

void TestScreenshotDark::helpWindow()
{
    GameWindows windows(Help::With);
    QVERIFY(windows.show());
    TForm2 &help = *windows.help;
    QVERIFY(windows.openHelp());
    QVERIFY(QTest::qWaitForWindowActive(&help));

    const QList<TextOnSurface> texts = textsOnSurfaces(&help, expected::Blue);
    // Its yellow boxes stay empty; every other label is text on the blue:
    // six notes under the buttons, three around the message line, five over
    // and five under the place bets, and twelve in the right-hand column; six
    // groups of a title and five items.
    for (const TextOnSurface &text : texts)
        QVERIFY2(text.surface == expected::Blue, qPrintable(text.name));
    QCOMPARE(texts.size(), 6 + 3 + 5 + 5 + 12 + 6 * 6);
    const QImage shot = grabScreenWhen(&help, [&](const QImage &s) { return darkTextProblems(s, texts).isEmpty(); });
    saveScreenshot(shot, QStringLiteral("dark-help"));
    QStringList problems = darkTextProblems(shot, texts);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    problems = unreadableControls(shot, &help);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestScreenshotDark)
#include "tst_screenshot_dark.moc"
