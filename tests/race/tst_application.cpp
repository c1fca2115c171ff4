#include "race/Unit1.h"
#include "race/application.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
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
    QTest::addColumn<QString>("caption");
    QTest::newRow("race window") << "Kriechderby";
    QTest::newRow("help window") << "Hilfe";
    QTest::newRow("right code") << QString::fromUtf8("Kriechderby - Ich weiß nicht, warum du schummeln musst ...");
    QTest::newRow("wrong code") << "Kriechderby - Wer will hier denn wohl schummeln?";
    QTest::newRow("master") << "Kriechderby - Der Meister der Kriechderby";
}

void TestApplication::captionsReachTheDesktopAsWritten()
{
    // The X11 and Wayland platforms hand a window's title through this, which
    // appends the application's display name when one is set; the captions
    // must reach the title bar exactly as the game writes them.
    QFETCH(QString, caption);
    QCOMPARE(TitleBar::formatWindowTitle(caption, QString::fromUtf8(" \u2014 ")), caption);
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
