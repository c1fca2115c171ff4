/*
 * Each row describes a machine's fonts as two lists, scalable families and bitmap-only ones, and
 * names the families expected back. The test merges the lists into one map and hands
 * classicFontFamilies a lookup on it, so the function sees only the row's fonts and never those
 * installed. The expected lists are compared in order, because the order is the preference.
 */
#include "controls/form.h"

#include <QMap>
#include <QtTest>

// Which families the window's classic font is asked for, by what a font
// database holds: the fonts of a Linux desktop, of Wine and of a Windows
// machine, given as tables, since none of these tests can install another's.
class TestClassicFont : public QObject
{
    Q_OBJECT

private slots:
    void families_data();
    void families();
};

void TestClassicFont::families_data()
{
    QTest::addColumn<QStringList>("scalable");
    QTest::addColumn<QStringList>("bitmapOnly");
    QTest::addColumn<QStringList>("families");  // empty: the window keeps its own family

    // The result follows the function's own preference and not the order of the table: DejaVu Sans
    // is listed first but expected second. Liberation Serif is present and scalable, yet not asked
    // for.
    QTest::newRow("Debian with the Liberation and DejaVu fonts")
        << QStringList{"DejaVu Sans", "Liberation Sans", "Liberation Serif"} << QStringList{}
        << QStringList{"Liberation Sans", "DejaVu Sans"};
    QTest::newRow("Wine's own fonts, whose classic face is a bitmap, beside Debian's")
        << QStringList{"Tahoma", "Liberation Sans", "DejaVu Sans"} << QStringList{"MS Sans Serif", "Small Fonts"}
        << QStringList{"Liberation Sans", "DejaVu Sans"};
    // The bitmap MS Sans Serif is passed over for its scalable form, with Arial behind it; Tahoma
    // and Segoe UI are scalable but not wanted.
    QTest::newRow("a Windows machine: the classic face as a bitmap and its scalable form")
        << QStringList{"Microsoft Sans Serif", "Arial", "Tahoma", "Segoe UI"} << QStringList{"MS Sans Serif"}
        << QStringList{"Microsoft Sans Serif", "Arial"};
    QTest::newRow("a scalable classic face comes first")
        << QStringList{"Liberation Sans", "MS Sans Serif"} << QStringList{}
        << QStringList{"MS Sans Serif", "Liberation Sans"};
    // Arial, accepted in the Windows row, drops out here because it exists only as a bitmap.
    QTest::newRow("stand-ins that are only bitmaps are left out too")
        << QStringList{"DejaVu Sans"} << QStringList{"MS Sans Serif", "Arial"} << QStringList{"DejaVu Sans"};
    QTest::newRow("Wine's fonts alone: nothing but the bitmap")
        << QStringList{"Tahoma", "Marlett"} << QStringList{"MS Sans Serif", "System"} << QStringList{};
    QTest::newRow("no fonts at all") << QStringList{} << QStringList{} << QStringList{};
}

void TestClassicFont::families()
{
    QFETCH(QStringList, scalable);
    QFETCH(QStringList, bitmapOnly);
    QFETCH(QStringList, families);
    QMap<QString, form::FamilyKind> database;
    for (const QString &family : std::as_const(scalable))
        database.insert(family, form::FamilyKind::Scalable);
    // Inserted second, so a family named in both lists would end up as bitmap-only.
    for (const QString &family : std::as_const(bitmapOnly))
        database.insert(family, form::FamilyKind::BitmapOnly);
    const auto lookup = [&database](const QString &family) {
        // A family in neither list is reported as missing, which lets the function ask for names
        // the row never mentions.
        return database.value(family, form::FamilyKind::Missing);
    };
    QCOMPARE(form::classicFontFamilies(lookup), families);
}

// Needs no application object, since the lookup reads a map and not Qt's font database.
QTEST_APPLESS_MAIN(TestClassicFont)
#include "tst_classicfont.moc"
