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

    const QImage shot = grab(&help, QStringLiteral("help"));
    QCOMPARE(shot.size(), QSize(802, 556));
    const QColor blue(66, 79, 240);
    for (const QPoint free : {QPoint(5, 5), QPoint(500, 150), QPoint(580, 430), QPoint(798, 552)})
        QCOMPARE(shot.pixelColor(free), blue);
    for (const QLabel *box : {help.Ausgabe, help.Label10, help.Label12, help.Label14})
        QCOMPARE(shot.pixelColor(box->geometry().center()), QColor(Qt::yellow));

    // The last line of every explanation is on screen, not cut off by its box.
    for (const QLabel *note : help.findChildren<QLabel *>()) {
        if (!note->wordWrap())
            continue;
        const QRect used = note->fontMetrics().boundingRect(note->contentsRect(), Qt::TextWordWrap | note->alignment(),
                                                            note->text());
        const QRect lastLine = QRect(note->x(), note->y() + used.bottom() - note->fontMetrics().height() + 1,
                                     note->width(), note->fontMetrics().height());
        bool inked = false;
        for (int y = lastLine.top(); y <= lastLine.bottom() && !inked; ++y) {
            for (int x = lastLine.left(); x <= lastLine.right() && !inked; ++x)
                inked = qGray(shot.pixel(x, y)) < 50;
        }
        QVERIFY2(inked, qPrintable(note->objectName()));
    }

    // Behind the help window the race window takes no input, but the snails
    // still look like snails: a picture is no control to grey out.
    const QImage behind = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    behind.save(QStringLiteral(SCREENSHOT_DIR "/race-behind-help.png"));
    for (const Picture *snail : form.lanes) {
        const QColor middle = behind.pixelColor(snail->x() + 22, snail->y() + 26);
        QVERIFY2(middle.red() > middle.green() && middle.red() > middle.blue(), qPrintable(middle.name()));
    }

    // And after help closes, the race window is drawn as before.
    QVERIFY(help.close());
    QVERIFY(form.isEnabled());
    QTRY_VERIFY(grab(&form, QStringLiteral("race-after-help")).pixelColor(560, 300) == QColor(0, 193, 0));
}

QTEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
