#include "formfixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

// Runs on a real X server (xvfb-run): what the player sees, pixel by pixel.
class TestScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void raceWindow();

private:
    static QImage grab(QWidget *window, const QString &name);
};

QImage TestScreenshot::grab(QWidget *window, const QString &name)
{
    QCoreApplication::processEvents();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const QImage shot = window->screen()
                            ->grabWindow(0, origin.x(), origin.y(), window->width(), window->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    shot.save(QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(name));
    return shot;
}

void TestScreenshot::raceWindow()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TestForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QColor green(0, 193, 0);
    QImage shot = grab(&form, QStringLiteral("race-start"));
    QCOMPARE(shot.size(), QSize(744, 552));
    for (const QPoint free : {QPoint(5, 5), QPoint(300, 200), QPoint(560, 300), QPoint(740, 548)})
        QCOMPARE(shot.pixelColor(free), green);
    // No line before the first tick.
    QCOMPARE(shot.pixelColor(StartLineX, 300), green);
    QCOMPARE(shot.pixelColor(FinishLineX, 300), green);

    // Each snail box shows the picture: its middle is the brown shell, not grass.
    for (int k = 0; k < rules::Lanes; ++k) {
        const QColor middle = shot.pixelColor(HomeLeft + 22, 48 + 56 * k + 26);
        QVERIFY2(middle.red() > middle.green() && middle.red() > middle.blue(), qPrintable(middle.name()));
    }

    form.Button1Click();
    MoveSeed = 1;
    for (int i = 0; i < 10; ++i)
        form.Timer1Timer();
    shot = grab(&form, QStringLiteral("race-running"));
    for (int y : {LineTop, 100, 200, LineBottom}) {
        QCOMPARE(shot.pixelColor(StartLineX, y), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(FinishLineX, y), QColor(Qt::black));
    }
    QCOMPARE(shot.pixelColor(StartLineX, LineTop - 1), green);
    QCOMPARE(shot.pixelColor(StartLineX, LineBottom + 1), green);
    // Ten ticks in, every snail still covers the start line, and the line is drawn over it.
    for (int k = 0; k < rules::Lanes; ++k) {
        QVERIFY(form.lanes[k]->geometry().contains(StartLineX, 48 + 56 * k + 26));
        QCOMPARE(shot.pixelColor(StartLineX, 48 + 56 * k + 26), QColor(Qt::black));
    }
}

QTEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
