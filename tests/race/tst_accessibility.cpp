#include "formfixture.h"

#include "cheatcode.h"
#include "controls/spinedit.h"
#include "race/core/movegen.h"

#include <QAccessible>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// What a screen reader would have been told about the message line.
struct Announcement
{
    QAccessible::Event type;
    QString name;
    QString description;
};

QObject *watched = nullptr;
QList<Announcement> announcements;

void recordUpdate(QAccessibleEvent *event)
{
    if (event->object() != watched)
        return;
    QAccessibleInterface *iface = event->accessibleInterface();
    announcements.append({event->type(), iface ? iface->text(QAccessible::Name) : QString(),
                          iface ? iface->text(QAccessible::Description) : QString()});
}

} // namespace

// Changes of the message line reach assistive technology as events on it,
// carrying the new message.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void messagesAreAnnounced_data();
    void messagesAreAnnounced();
    void repeatedInvalidRaceIsAnnouncedAgain();

private:
    void finishAt(const rules::Positions &positions);

    std::unique_ptr<TestForm> m_form;
    QAccessible::UpdateHandler m_previous = nullptr;
};

void TestAccessibility::initTestCase()
{
    m_previous = QAccessible::installUpdateHandler(recordUpdate);
    // Qt drops every update unless an assistive technology has switched
    // accessibility on; on the offscreen platform nothing does, so the test
    // plays that part.
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
    // The recorder itself works: a plain label announces its new text.
    QLabel plain;
    plain.show();
    watched = &plain;
    plain.setText(QStringLiteral("Probe"));
    watched = nullptr;
    QCOMPARE(announcements.size(), 1);
}

void TestAccessibility::cleanupTestCase()
{
    QAccessible::installUpdateHandler(m_previous);
}

void TestAccessibility::init()
{
    m_form = std::make_unique<TestForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    watched = m_form->Ausgabe;
    announcements.clear();
}

void TestAccessibility::cleanup()
{
    watched = nullptr;
    m_form.reset();
}

void TestAccessibility::finishAt(const rules::Positions &positions)
{
    m_form->Button1Click();
    m_form->placeSnails(positions);
    m_form->Timer1->stop();
    m_form->Button4Click();
}

void TestAccessibility::messagesAreAnnounced_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::newRow("race starts") << "start" << "Die Schnecken rennen...";
    QTest::newRow("winner, bet right") << "win" << "Schnecke 1 hat gewonnen. Sie hatten recht!";
    QTest::newRow("winner, bet wrong") << "lose" << "Schnecke 5 hat gewonnen.";
    QTest::newRow("invalid race") << "tie" << QString::fromUtf8("Das Rennen ist Ungültig! Das nächste Rennen startet jetzt.");
    QTest::newRow("race finished by its tick") << "ticks" << "";
    QTest::newRow("right cheat code") << "cheat" << "Barnabo hat dir ja anscheinend erlaubt zu cheaten.";
    QTest::newRow("wrong cheat code") << "wrong code" << "DU darfst nicht schummeln!";
}

void TestAccessibility::messagesAreAnnounced()
{
    QFETCH(QString, action);
    QFETCH(QString, message);
    TestForm &f = *m_form;
    if (action == "start") {
        f.Button1Click();
    } else if (action == "win") {
        finishAt({470, 460, 450, 440, 430});
    } else if (action == "lose") {
        finishAt({430, 440, 450, 460, 470});
    } else if (action == "tie") {
        finishAt({470, 460, 450, 450, 430});
    } else if (action == "ticks") {
        f.Button1Click();
        MoveSeed = 777;
        for (int i = 0; i < 1000 && f.Timer1->isActive(); ++i)
            f.Timer1Timer();
        QVERIFY(!f.Timer1->isActive());
        message = f.Ausgabe->text();
        QVERIFY(message.contains(QStringLiteral("hat gewonnen")) || message.contains(QStringLiteral("Ungültig")));
    } else {
        f.FormDblClick();
        f.SpinEdit1->setText(action == "cheat" ? QString::number(CheatCode) : QString::number(CheatCode == 999 ? 998 : CheatCode + 1));
        f.Button7Click();
    }
    QCOMPARE(f.Ausgabe->text(), message);

    QVERIFY2(!announcements.isEmpty(), "no event for the message line");
    // The last word a screen reader got is the message now on the line, under
    // the line's own name.
    const Announcement &last = announcements.constLast();
    QCOMPARE(last.name, QStringLiteral("Ausgabe"));
    QCOMPARE(last.description, message);
    QCOMPARE(last.type, QAccessible::DescriptionChanged);
    // Said once, not twice.
    const auto saying = [&](const Announcement &a) { return a.description == message; };
    QCOMPARE(std::count_if(announcements.begin(), announcements.end(), saying), 1);
    // A won bet is announced once, whole, not first the winner on its own.
    if (action == "win") {
        for (const Announcement &a : announcements)
            QVERIFY(a.description != QStringLiteral("Schnecke 1 hat gewonnen."));
    }
}

void TestAccessibility::repeatedInvalidRaceIsAnnouncedAgain()
{
    finishAt({470, 460, 450, 450, 430});
    const qsizetype first = announcements.size();
    QVERIFY(first > 0);
    // The rerun ends in a tie again: the line keeps its text, but the player
    // must still hear that this race did not count either.
    finishAt({470, 460, 450, 450, 430});
    QCOMPARE(announcements.size(), first + 1);
    QCOMPARE(announcements.constLast().description, m_form->Ausgabe->text());
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
