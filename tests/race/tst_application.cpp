#include "formfixture.h"

#include "app/application.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QWindow>
#include <QtTest>
#include <qpa/qplatformwindow.h>

// How a platform turns a window's caption into the title it shows.
struct TitleBar : QPlatformWindow {
    using QPlatformWindow::formatWindowTitle;
};

// The application's identity as the desktop sees it.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void desktopNameIsTheShippedEntry();
    void captionsReachTheDesktopAsWritten_data();
    void captionsReachTheDesktopAsWritten();
    void windowIconComesInEverySize_data();
    void windowIconComesInEverySize();
};

void TestApplication::initTestCase()
{
    setUpApplication();
}

void TestApplication::desktopNameIsTheShippedEntry()
{
    // A desktop pairs the running window with its launcher by this name; a
    // mismatch leaves the window without its entry's icon and name.
    const QString name = QGuiApplication::desktopFileName();
    QVERIFY(!name.isEmpty());
    QVERIFY2(QFile::exists(QStringLiteral(DATA_DIR "/%1.desktop").arg(name)), qPrintable(name));
    QVERIFY(QFile::exists(QStringLiteral(DATA_DIR "/%1.metainfo.xml").arg(name)));
}

void TestApplication::captionsReachTheDesktopAsWritten_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("caption");
    QTest::newRow("race window at start") << "start" << "Kriechderby";
    QTest::newRow("help window") << "help" << "Hilfe";
    QTest::newRow("right code") << "right code"
                                << QString::fromUtf8("Kriechderby - Ich weiß nicht, warum du schummeln musst ...");
    QTest::newRow("wrong code") << "wrong code" << "Kriechderby - Wer will hier denn wohl schummeln?";
    QTest::newRow("master") << "master" << "Kriechderby - Der Meister der Kriechderby";
}

// Each caption the game sets, in the situation that sets it, on the window
// that shows it.
void TestApplication::captionsReachTheDesktopAsWritten()
{
    QFETCH(QString, situation);
    QFETCH(QString, caption);
    GameWindows windows(Help::With);
    QVERIFY(windows.show());
    TestForm &race = windows.race;

    QWidget *window = &race;
    if (situation == QLatin1String("help")) {
        QVERIFY(windows.openHelp());
        window = &*windows.help;
    } else if (situation != QLatin1String("start")) {
        if (situation == QLatin1String("master"))
            RaceCount = 100;
        QTest::mouseDClick(&race, Qt::LeftButton, {}, QPoint(560, 300));
        QVERIFY(race.Button7->isVisible());
        race.SpinEdit1->setText(situation == QLatin1String("right code") ? QString::number(CheatCode) : wrongCheatCode());
        QTest::mouseClick(race.Button7, Qt::LeftButton);
    }

    QCOMPARE(window->windowTitle(), caption);
    QWindow *handle = window->windowHandle();
    QVERIFY(handle);
    QCOMPARE(handle->title(), caption);
    // The X11 and Wayland platforms hand a window's title through this, which
    // appends the application's display name when one is set.
    QCOMPARE(TitleBar::formatWindowTitle(handle->title(), QString::fromUtf8(" \u2014 ")), caption);
}

void TestApplication::windowIconComesInEverySize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("compiledIn");
    for (const int size : {16, 32, 48, 64, 128})
        QTest::addRow("%d, compiled in", size) << size << true;
    QTest::newRow("20, scaled down from 32") << 20 << false;
    QTest::newRow("256, scaled up from 128") << 256 << false;
}

void TestApplication::windowIconComesInEverySize()
{
    QFETCH(int, size);
    QFETCH(bool, compiledIn);
    TForm1 form;
    const QIcon icon = form.windowIcon();
    QCOMPARE(icon.availableSizes().contains(QSize(size, size)), compiledIn);

    // Each size is the drawing itself: the snail's shell in the middle, the
    // track green near the corner.
    const QImage image = icon.pixmap(size, size).toImage();
    QCOMPARE(image.size(), QSize(size, size));
    const QColor middle = image.pixelColor(size / 2, size / 2);
    QVERIFY2(middle.red() > middle.green() && middle.red() > middle.blue(), qPrintable(middle.name()));
    const QColor nearCorner = image.pixelColor(size / 5, size / 5);
    QVERIFY2(nearCorner.green() > 150 && nearCorner.red() < 80, qPrintable(nearCorner.name()));
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
