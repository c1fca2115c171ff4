#include "race/Unit1.h"
#include "race/application.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QtTest>

// The application's identity as the desktop sees it.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void desktopNameIsTheShippedEntry();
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
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Kriechderby"));
}

void TestApplication::windowIconComesInEverySize()
{
    TForm1 form;
    const QIcon icon = form.windowIcon();
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
        // Each size is the drawing itself: the snail's shell in the middle,
        // the track green near the corner.
        const QImage image = icon.pixmap(size, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        const QColor middle = image.pixelColor(size / 2, size / 2);
        QVERIFY2(middle.red() > middle.green() && middle.red() > middle.blue(), qPrintable(middle.name()));
        const QColor nearCorner = image.pixelColor(size / 5, size / 5);
        QVERIFY2(nearCorner.green() > 150 && nearCorner.red() < 80, qPrintable(nearCorner.name()));
    }
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
