#include "formfixture.h"

#include "help/Unit2.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

// Runs on a real X server (xvfb-run): what the player sees, pixel by pixel.
class TestScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void raceWindow();
    void helpWindow();

private:
    static QImage grab(QWidget *window);
    static void save(const QImage &shot, const QString &name);
};

namespace {

const QColor Green(0, 193, 0);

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

// What the screen shows of the window now. The X server draws what the
// window sends it in its own time, so every check of a grab is retried.
QImage TestScreenshot::grab(QWidget *window)
{
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    return window->screen()
        ->grabWindow(0, origin.x(), origin.y(), window->width(), window->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void TestScreenshot::save(const QImage &shot, const QString &name)
{
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    shot.save(QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(name));
}

void TestScreenshot::raceWindow()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TestForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTRY_COMPARE(grab(&form).size(), QSize(744, 552));
    for (const QPoint free : {QPoint(5, 5), QPoint(300, 200), QPoint(560, 300), QPoint(740, 548)})
        QTRY_COMPARE(grab(&form).pixelColor(free), Green);
    // No line before the first tick.
    QTRY_COMPARE(grab(&form).pixelColor(StartLineX, 300), Green);
    QTRY_COMPARE(grab(&form).pixelColor(FinishLineX, 300), Green);

    // Each snail box shows the picture: its middle is the brown shell, not grass.
    for (int k = 0; k < rules::Lanes; ++k) {
        const QPoint middle(HomeLeft + 22, 48 + 56 * k + 26);
        QTRY_VERIFY2(isShell(grab(&form).pixelColor(middle)), qPrintable(grab(&form).pixelColor(middle).name()));
    }
    save(grab(&form), QStringLiteral("race-start"));

    form.Button1Click();
    MoveSeed = 1;
    for (int i = 0; i < 10; ++i)
        form.Timer1Timer();
    for (int y : {LineTop, 100, 200, LineBottom}) {
        QTRY_COMPARE(grab(&form).pixelColor(StartLineX, y), QColor(Qt::black));
        QTRY_COMPARE(grab(&form).pixelColor(FinishLineX, y), QColor(Qt::black));
    }
    QTRY_COMPARE(grab(&form).pixelColor(StartLineX, LineTop - 1), Green);
    QTRY_COMPARE(grab(&form).pixelColor(StartLineX, LineBottom + 1), Green);
    // Ten ticks in, every snail still covers the start line, and the line is drawn over it.
    for (int k = 0; k < rules::Lanes; ++k) {
        QVERIFY(form.lanes[k]->geometry().contains(StartLineX, 48 + 56 * k + 26));
        QTRY_COMPARE(grab(&form).pixelColor(StartLineX, 48 + 56 * k + 26), QColor(Qt::black));
    }
    save(grab(&form), QStringLiteral("race-running"));
}

void TestScreenshot::helpWindow()
{
    TestForm form;
    TForm2 help(&form);
    form.setHelpWindow(&help);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Button1Click();
    MoveSeed = 1;
    for (int i = 0; i < 10; ++i)
        form.Timer1Timer();

    QTest::mouseClick(form.Button8, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QVERIFY(!form.isEnabled());
    // The race goes on behind the help window.
    for (int i = 0; i < 10; ++i)
        form.Timer1Timer();

    QTRY_COMPARE(grab(&help).size(), QSize(802, 556));
    const QColor blue(66, 79, 240);
    for (const QPoint free : {QPoint(5, 5), QPoint(500, 150), QPoint(580, 430), QPoint(798, 552)})
        QTRY_COMPARE(grab(&help).pixelColor(free), blue);
    for (const QLabel *box : {help.Ausgabe, help.Label10, help.Label12, help.Label14})
        QTRY_COMPARE(grab(&help).pixelColor(box->geometry().center()), QColor(Qt::yellow));

    // The last line of every explanation is on screen, not cut off by its box.
    for (const QLabel *note : help.findChildren<QLabel *>()) {
        if (note->wordWrap())
            QTRY_VERIFY2(lastLineInked(grab(&help), note), qPrintable(note->objectName()));
    }
    save(grab(&help), QStringLiteral("help"));

    // Behind the help window the race window takes no input, but the snails
    // still look like snails: a picture is no control to grey out. This one
    // is rendered, not grabbed from the screen, so it is complete at once.
    const QImage behind = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    save(behind, QStringLiteral("race-behind-help"));
    for (const Picture *snail : form.lanes) {
        const QColor middle = behind.pixelColor(snail->x() + 22, snail->y() + 26);
        QVERIFY2(isShell(middle), qPrintable(middle.name()));
    }

    // And after help closes, the race window is drawn as before.
    QVERIFY(help.close());
    QVERIFY(form.isEnabled());
    QTRY_COMPARE(grab(&form).pixelColor(560, 300), Green);
    save(grab(&form), QStringLiteral("race-after-help"));
}

QTEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
