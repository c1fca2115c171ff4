#include "formfixture.h"
#include "expectedcolours.h"
#include "screenshots.h"


#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

// Runs on a real X server (xvfb-run): what the player sees, pixel by pixel.
class TestScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void raceWindow();
    void helpWindow();
};

namespace {

// The snail's brown shell, not the grass around it.
bool isShell(const QColor &colour)
{
    return colour.red() > colour.green() && colour.red() > colour.blue();
}

// Whether the last line of a wrapped explanation has ink on screen, that is,
// its box does not cut it off.
bool lastLineInked(const QImage &shot, const QLabel *note)
{
    const QRect used = note->fontMetrics().boundingRect(note->contentsRect(), Qt::TextWordWrap | note->alignment(),
                                                        note->text());
    const QRect lastLine = QRect(note->x(), note->y() + used.bottom() - note->fontMetrics().height() + 1,
                                 note->width(), note->fontMetrics().height());
    for (int y = lastLine.top(); y <= lastLine.bottom(); ++y) {
        for (int x = lastLine.left(); x <= lastLine.right(); ++x) {
            if (qGray(shot.pixel(x, y)) < 50)
                return true;
        }
    }
    return false;
}

} // namespace

void TestScreenshot::raceWindow()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    GameWindows windows(Help::Without);
    QVERIFY(windows.show());
    TestForm &form = windows.race;

    // The window reaches the screen in one piece: a shell where the grass was
    // says it has arrived.
    const auto shellAt = [](const QImage &shot, int lane) {
        return isShell(shot.pixelColor(HomeLeft + 22, 48 + 56 * lane + 26));
    };
    QImage shot = grabScreenWhen(&form, [&](const QImage &s) { return shellAt(s, 0); });
    saveScreenshot(shot, QStringLiteral("race-start"));
    // Each snail box shows the picture: its middle is the brown shell, not grass.
    for (int k = 0; k < rules::Lanes; ++k)
        QVERIFY2(shellAt(shot, k), qPrintable(QStringLiteral("lane %1").arg(k + 1)));
    QCOMPARE(shot.size(), QSize(744, 552));
    for (const QPoint free : {QPoint(5, 5), QPoint(300, 200), QPoint(560, 300), QPoint(740, 548)})
        QCOMPARE(shot.pixelColor(free), expected::Green);
    // No line before the first tick.
    QCOMPARE(shot.pixelColor(StartLineX, 300), expected::Green);
    QCOMPARE(shot.pixelColor(FinishLineX, 300), expected::Green);

    form.Button1Click();
    MoveSeed = 1;
    for (int i = 0; i < 10; ++i)
        form.Timer1Timer();
    // The start line may reach the screen early, painted with the snails
    // that cross it on each tick; the finish line comes with the window's
    // next paint, and every other line with it.
    shot = grabScreenWhen(&form, [](const QImage &s) { return s.pixelColor(FinishLineX, LineTop) == expected::TrackLine; });
    saveScreenshot(shot, QStringLiteral("race-running"));
    for (int y : {LineTop, 100, 200, LineBottom}) {
        QCOMPARE(shot.pixelColor(FinishLineX, y), expected::TrackLine);
        QCOMPARE(shot.pixelColor(StartLineX, y), expected::TrackLine);
    }
    QCOMPARE(shot.pixelColor(StartLineX, LineTop - 1), expected::Green);
    QCOMPARE(shot.pixelColor(StartLineX, LineBottom + 1), expected::Green);
    // Ten ticks in, every snail still covers the start line, and the line is drawn over it.
    for (int k = 0; k < rules::Lanes; ++k) {
        QVERIFY(form.lanes[k]->geometry().contains(StartLineX, 48 + 56 * k + 26));
        QCOMPARE(shot.pixelColor(StartLineX, 48 + 56 * k + 26), expected::TrackLine);
    }
}

void TestScreenshot::helpWindow()
{
    GameWindows windows(Help::With);
    QVERIFY(windows.show());
    TestForm &form = windows.race;
    TForm2 &help = *windows.help;
    form.Button1Click();
    MoveSeed = 1;
    for (int i = 0; i < 10; ++i)
        form.Timer1Timer();

    QVERIFY(windows.openHelp());
    QVERIFY(!form.isEnabled());
    // The race goes on behind the help window.
    for (int i = 0; i < 10; ++i)
        form.Timer1Timer();

    // Ink in the last line of the last explanation says the window has
    // arrived on the screen.
    const QList<QLabel *> notes = [&] {
        QList<QLabel *> wrapped;
        for (QLabel *label : help.findChildren<QLabel *>()) {
            if (label->wordWrap())
                wrapped.append(label);
        }
        return wrapped;
    }();
    QVERIFY(!notes.isEmpty());
    const QImage shot = grabScreenWhen(&help, [&](const QImage &s) { return lastLineInked(s, notes.constLast()); });
    saveScreenshot(shot, QStringLiteral("help"));
    // The last line of every explanation is on screen, not cut off by its box.
    for (const QLabel *note : notes)
        QVERIFY2(lastLineInked(shot, note), qPrintable(note->objectName()));
    QCOMPARE(shot.size(), QSize(802, 556));
    for (const QPoint free : {QPoint(5, 5), QPoint(500, 150), QPoint(580, 430), QPoint(798, 552)})
        QCOMPARE(shot.pixelColor(free), expected::Blue);
    for (const QLabel *box : {help.Ausgabe, help.Label10, help.Label12, help.Label14})
        QCOMPARE(shot.pixelColor(box->geometry().center()), expected::Yellow);

    // Behind the help window the race window takes no input, but the snails
    // still look like snails: a picture is no control to grey out. This one
    // is rendered, not grabbed from the screen, so it is complete at once.
    const QImage behind = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    saveScreenshot(behind, QStringLiteral("race-behind-help"));
    for (const Picture *snail : form.lanes) {
        const QColor middle = behind.pixelColor(snail->x() + 22, snail->y() + 26);
        QVERIFY2(isShell(middle), qPrintable(middle.name()));
    }

    // And after help closes, the race window is drawn as before.
    QVERIFY(help.close());
    QVERIFY(form.isEnabled());
    const QImage after = grabScreenWhen(&form, [](const QImage &s) { return s.pixelColor(560, 300) == expected::Green; });
    saveScreenshot(after, QStringLiteral("race-after-help"));
    QCOMPARE(after.pixelColor(560, 300), expected::Green);
}

QTEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
