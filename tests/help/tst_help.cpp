#include "../race/formfixture.h"

#include "controls/radiogroup.h"
#include "controls/spinedit.h"
#include "help/Unit2.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

enum Kind { Button, Text, WrappedText, YellowBox, Field, Group };

// One control of the help window as the player should see it. Plain labels
// size themselves to their text, so only their top-left corner is fixed.
struct Control
{
    const char *name;
    Kind kind;
    QString text;
    QRect geometry;
    QStringList items = {};
    int selected = -1;
};

QStringList numbered(const QString &pattern)
{
    QStringList items;
    for (int k = 1; k <= 5; ++k)
        items.append(pattern.arg(k));
    return items;
}

const QList<Control> &helpControls()
{
    static const QList<Control> controls = [] {
        QList<Control> c{
            {"Button4", Button, "Vorbereitung", {24, 16, 73, 25}},
            {"Button2", Button, "Start", {120, 16, 75, 25}},
            {"Button6", Button, "Abbrechen", {216, 16, 75, 25}},
            {"Button7", Button, "Fortsetzen", {312, 16, 75, 25}},
            {"Button9", Button, "Hilfe", {592, 16, 75, 25}},
            {"Button3", Button, "Beenden", {688, 16, 75, 25}},
            {"Label1", WrappedText, "Bereitet das Kriechderby vor.", {24, 48, 89, 41}},
            {"Label2", WrappedText, "Startet das Kriechderby.", {120, 48, 89, 41}},
            {"Label3", WrappedText, "Bricht das Kriechderby ab.", {216, 48, 89, 41}},
            {"Label4", WrappedText, "Setzt das Kriechderby fort.", {312, 48, 89, 41}},
            {"Label5", WrappedText, "Startet dieses Hilfe Programm.", {592, 48, 89, 33}},
            {"Label16", WrappedText, "Beendet das gesamte Programm.", {688, 48, 97, 33}},
            {"Label35", Text, "Hinweis", {112, 104, 0, 0}},
            {"Label36", WrappedText,
             QString::fromUtf8("Sie können ebenfalls auf den Sieger setzen, indem Sie auf die gewünschte Schnecke "
                               "klicken, wenn Sie den Cheat aktiviert haben."),
             {112, 120, 241, 41}},
            {"Label17", Text, "Hier wird der Sieger des Rennens ausgegeben.", {152, 184, 0, 0}},
            {"Ausgabe", YellowBox, "", {89, 208, 362, 13}},
            {"Label22", WrappedText, QString::fromUtf8("Hier können Sie auf den Platz von Schnecke 1 setzen."),
             {16, 264, 105, 41}},
            {"Label23", WrappedText, QString::fromUtf8("Hier können Sie auf den Platzvon Schnecke 2 setzen."),
             {128, 264, 105, 41}},
            {"Label24", WrappedText, QString::fromUtf8("Hier können Sie auf den Platzvon Schnecke 3 setzen."),
             {240, 264, 105, 41}},
            {"Label25", WrappedText, QString::fromUtf8("Hier können Sie auf den Platzvon Schnecke 4 setzen."),
             {352, 264, 105, 41}},
            {"Label26", WrappedText, QString::fromUtf8("Hier können Sie auf den Platzvon Schnecke 5 setzen."),
             {464, 264, 105, 41}},
            {"Label18", WrappedText, QString::fromUtf8("Hier können Sie auf den Sieger des Rennens setzen."),
             {600, 104, 73, 73}},
            {"RadioGroup1", Group, "Sieger", {680, 88, 97, 105}, numbered("Schnecke %1"), 0},
            {"Label7", Text, "Einsatz", {688, 200, 0, 0}},
            {"Label19", WrappedText, QString::fromUtf8("Hier können Sie ihren Einsatz eingeben."), {592, 200, 89, 41}},
            {"Edit2", Field, "", {688, 216, 49, 21}},
            {"Label9", Text, QString::fromUtf8("€"), {744, 216, 0, 0}},
            {"Label6", Text, "Gewinn", {688, 248, 0, 0}},
            {"Label20", WrappedText, "Hier wird Ihr Gewinn in diesem Spiel ausgegeben.", {592, 248, 89, 41}},
            {"Edit1", Field, "", {688, 264, 49, 21}},
            {"Label8", Text, "Gesammt", {688, 296, 0, 0}},
            {"Label21", WrappedText, "Hier wird Ihr Gesamtgewinn aus allen Spielen ausgegeben.", {592, 296, 89, 41}},
            {"Edit3", Field, "", {688, 312, 97, 21}},
            {"Label32", Text, "Hinweis", {592, 360, 0, 0}},
            {"Label33", WrappedText,
             QString::fromUtf8("Geben Sie den Einsatz immer ohne Irgendwelche Währungszeichen ein. Außerdem können "
                               "Sie eine datei für den MediaPlayer auswählen, indem Sie auf Öffnen klicken."),
             {592, 376, 193, 65}},
        };
        const char *groups[] = {"RadioGroup2", "RadioGroup3", "RadioGroup4", "RadioGroup5", "RadioGroup6"};
        const char *results[] = {"Label10", "Label11", "Label12", "Label13", "Label14"};
        const char *outcomes[] = {"Label27", "Label28", "Label29", "Label30", "Label31"};
        for (int k = 0; k < 5; ++k) {
            const int left = 16 + 112 * k;
            c.append({groups[k], Group, QStringLiteral("Schnecke %1").arg(k + 1), {left, 312, 105, 105},
                      numbered("Platz %1"), k});
            c.append({results[k], YellowBox, "", {left, 456, 105, 13}});
            c.append({outcomes[k], WrappedText,
                      QStringLiteral("Hier wird das Ergebnis Ihrer Wette auf Schnecke %1 ausgegeben.").arg(k + 1),
                      {left, 472, 105, 52}});
        }
        return c;
    }();
    return controls;
}

// The two texts that are this game's own are checked for their place and fit,
// not for their wording.
const char *const OwnTexts[] = {"Label34", "Label15"};

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowFrame();
    void controls_data();
    void controls();
    void everyControlIsListed();
    void ownTextsAreSet();
    void layoutStaysInsideTheWindow();
    void wrappedTextsFit_data();
    void wrappedTextsFit();


private:

    std::unique_ptr<TestForm> m_race;
    std::unique_ptr<TForm2> m_help;
};

void TestHelp::init()
{
    m_race = std::make_unique<TestForm>();
    m_help = std::make_unique<TForm2>(m_race.get());
    m_race->setHelpWindow(m_help.get());
    m_race->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_race.get()));
}

void TestHelp::cleanup()
{
    m_help.reset();
    m_race.reset();
}

void TestHelp::windowFrame()
{
    TForm2 &h = *m_help;
    QVERIFY(h.isHidden());
    QVERIFY(h.isWindow());
    QCOMPARE(h.objectName(), QStringLiteral("Form2"));
    QCOMPARE(h.windowTitle(), QStringLiteral("Hilfe"));
    QCOMPARE(h.size(), QSize(802, 556));
    // An ordinary border: the player may resize it.
    QVERIFY(h.minimumSize() != h.maximumSize());
    QCOMPARE(h.palette().color(QPalette::Window), QColor(66, 79, 240));
    QVERIFY(h.autoFillBackground());
    QCOMPARE(h.font().pixelSize(), 11);
    QCOMPARE(h.font().family(), m_race->font().family());

    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = h.frameGeometry().center() - desktop.center();
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

void TestHelp::controls_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < helpControls().size(); ++i)
        QTest::newRow(helpControls()[i].name) << i;
}

void TestHelp::controls()
{
    QFETCH(int, index);
    const Control &c = helpControls()[index];
    // Radio items are laid out when their group is first shown.
    m_help->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_help.get()));
    auto *widget = m_help->findChild<QWidget *>(QLatin1String(c.name), Qt::FindDirectChildrenOnly);
    QVERIFY2(widget, c.name);

    switch (c.kind) {
    case Button: {
        auto *button = qobject_cast<QPushButton *>(widget);
        QVERIFY(button);
        QCOMPARE(button->text(), c.text);
        QCOMPARE(button->geometry(), c.geometry);
        QVERIFY(button->isEnabled());
        QVERIFY(button->fontMetrics().horizontalAdvance(c.text) <= button->width() - 6);
        break;
    }
    case Text: {
        auto *label = qobject_cast<QLabel *>(widget);
        QVERIFY(label);
        QCOMPARE(label->text(), c.text);
        QCOMPARE(label->pos(), c.geometry.topLeft());
        QCOMPARE(label->size(), label->sizeHint());
        QVERIFY(!label->wordWrap());
        break;
    }
    case WrappedText: {
        auto *label = qobject_cast<QLabel *>(widget);
        QVERIFY(label);
        QCOMPARE(label->text(), c.text);
        QCOMPARE(label->pos(), c.geometry.topLeft());
        QCOMPARE(label->width(), c.geometry.width());
        // Taller only when the text needs more lines than the box holds.
        QCOMPARE(label->height(), std::max(c.geometry.height(), label->heightForWidth(label->width())));
        QVERIFY(label->wordWrap());
        QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
        break;
    }
    case YellowBox: {
        auto *label = qobject_cast<QLabel *>(widget);
        QVERIFY(label);
        QVERIFY(label->text().isEmpty());
        QCOMPARE(label->geometry(), c.geometry);
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(label->palette().color(QPalette::Window), QColor(Qt::yellow));
        QVERIFY(label->autoFillBackground());
        break;
    }
    case Field: {
        auto *edit = qobject_cast<QLineEdit *>(widget);
        QVERIFY(edit);
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(edit->geometry(), c.geometry);
        QVERIFY(edit->isEnabled() && !edit->isReadOnly());
        break;
    }
    case Group: {
        auto *group = qobject_cast<RadioGroup *>(widget);
        QVERIFY(group);
        QCOMPARE(group->title(), c.text);
        QCOMPARE(group->geometry(), c.geometry);
        QCOMPARE(group->count(), c.items.size());
        for (int i = 0; i < group->count(); ++i) {
            QCOMPARE(group->item(i)->text(), c.items[i]);
            QVERIFY(group->rect().contains(group->item(i)->geometry()));
        }
        QCOMPARE(group->itemIndex(), c.selected);
        break;
    }
    }
}

void TestHelp::everyControlIsListed()
{
    QStringList expected{OwnTexts[0], OwnTexts[1]};
    for (const Control &c : helpControls())
        expected.append(QLatin1String(c.name));
    QStringList present;
    for (const QWidget *child : m_help->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        present.append(child->objectName());
    expected.sort();
    present.sort();
    QCOMPARE(present, expected);
}

void TestHelp::ownTextsAreSet()
{
    // A distribution notice in a wrapped box, and a one-line footer.
    QCOMPARE(m_help->Label34->geometry(), QRect(592, 472, 201, 41));
    QVERIFY(m_help->Label34->wordWrap());
    QVERIFY(m_help->Label34->text().contains(QStringLiteral("Kriechderby")));
    QVERIFY(m_help->Label34->text().contains(QStringLiteral("MIT")));

    QCOMPARE(m_help->Label15->pos(), QPoint(624, 520));
    QVERIFY(!m_help->Label15->text().trimmed().isEmpty());
    QVERIFY(!m_help->Label15->wordWrap());
    QCOMPARE(m_help->Label15->size(), m_help->Label15->sizeHint());
}

void TestHelp::layoutStaysInsideTheWindow()
{
    const QList<QWidget *> children = m_help->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) {
        QVERIFY2(m_help->rect().contains(child->geometry()), qPrintable(child->objectName()));
        for (const QWidget *other : children) {
            if (other != child && child->geometry().intersects(other->geometry()))
                QFAIL(qPrintable(child->objectName() + " overlaps " + other->objectName()));
        }
    }
}

void TestHelp::wrappedTextsFit_data()
{
    QTest::addColumn<QString>("name");
    for (const Control &c : helpControls()) {
        if (c.kind == WrappedText)
            QTest::newRow(c.name) << QString::fromLatin1(c.name);
    }
    QTest::newRow("Label34") << QStringLiteral("Label34");
}

void TestHelp::wrappedTextsFit()
{
    QFETCH(QString, name);
    auto *label = m_help->findChild<QLabel *>(name);
    QVERIFY(label);
    const QRect box = label->contentsRect();
    const auto used = [&](const QFont &font) {
        return QFontMetrics(font).boundingRect(box, Qt::TextWordWrap | label->alignment(), label->text());
    };
    QFont font = label->font();
    QVERIFY2(box.contains(used(font)), qPrintable(QStringLiteral("needs %1 x %2 in %3 x %4")
                                                      .arg(used(font).width())
                                                      .arg(used(font).height())
                                                      .arg(box.width())
                                                      .arg(box.height())));

    // A text is set narrower only as far as its box needs, and never so far
    // that it stops looking like the rest of the window.
    QCOMPARE(font.family(), m_help->font().family());
    QCOMPARE(font.pixelSize(), m_help->font().pixelSize());
    const int stretch = font.stretch() == QFont::AnyStretch ? 100 : font.stretch();
    QVERIFY2(stretch >= 90 && stretch <= 100, qPrintable(QString::number(stretch)));
    if (stretch < 100) {
        font.setStretch(stretch + 1);
        QVERIFY(!box.contains(used(font)));
    }
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
