#include "activation.h"
#include "formfixture.h"

#include "cheatcode.h"
#include "controls/errorbox.h"
#include "controls/messageline.h"
#include "controls/radiogroup.h"
#include "controls/spinedit.h"
#include "help/Unit2.h"
#include "rules/movegen.h"

#include <QAccessible>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {

// What assistive technology was told, as it would have read it at the time.
struct Update
{
    QObject *object;  // may be gone by the time it is looked at
    QByteArray className;
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    QString message;  // what an announcement asks to be said
};

QList<Update> updates;

void recordUpdate(QAccessibleEvent *event)
{
    QObject *object = event->object();
    // Qt 6.11 (not yet 6.8) has a widget whose interface was ever asked for
    // report its end from inside ~QWidget, where its own class is already
    // gone and its interface must not be asked anything: reading the role
    // there called QAbstractButton::isCheckable on a destroyed radio button.
    if (event->type() == QAccessible::ObjectDestroyed) {
        updates.append(Update{object, {}, event->type(), QAccessible::NoRole, {}, {}});
        return;
    }
    QAccessibleInterface *iface = event->accessibleInterface();
    Update update{object, QByteArray(object ? object->metaObject()->className() : ""), event->type(),
                  iface ? iface->role() : QAccessible::NoRole, iface ? iface->text(QAccessible::Name) : QString(), {}};
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (event->type() == QAccessible::Announcement)
        update.message = static_cast<QAccessibleAnnouncementEvent *>(event)->message();
#endif
    updates.append(update);
}

// A screen reader voices, whatever has the focus, an announcement (from Qt
// 6.8 on) and a notification that is shown: these are what the player hears
// without moving the focus.
bool isAnnouncement(const Update &u)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (u.type == QAccessible::Announcement)
        return true;
#endif
    return u.type == QAccessible::ObjectShow && u.role == QAccessible::Notification;
}

QStringList announcements(QObject *from = nullptr)
{
    QStringList said;
    for (const Update &u : updates) {
        if (isAnnouncement(u) && (!from || u.object == from))
            said.append(u.type == QAccessible::ObjectShow ? u.name : u.message);
    }
    return said;
}

// Where a tool finds the control again: UI Automation's AutomationId is the
// object names from the window down to it, joined by dots, a missing one
// standing as its class name.
QString addressOf(const QWidget *widget)
{
    QStringList names;
    for (const QObject *object = widget; object; object = object->parent()) {
        const QString name = object->objectName();
        names.prepend(name.isEmpty() ? QLatin1String(object->metaObject()->className()) : name);
        if (object == widget->window())
            break;
    }
    return names.join(QLatin1Char('.'));
}

QString nameOf(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no accessible interface>");
}

QAccessible::Role roleOf(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->role() : QAccessible::NoRole;
}

// The race window with its own error box, which is otherwise replaced in
// tests.
class FormWithErrorBox : public TForm1
{
public:
    using TForm1::showError;
};

} // namespace

// The message line's messages and the error box's text reach assistive
// technology as announcements, once each, and every control is named by what
// it shows.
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
    void seededRaceTiesTwiceThenSnailOneWins();
    void clearingTheLineSaysNothing();
    void messageLineIsReadableByItsText();
    void messageTakesOneWayToTheScreenReader();
    void resultLabelsAreOrdinaryLabels();
    void namesFollowWhatTheControlShows_data();
    void namesFollowWhatTheControlShows();
    void errorBoxAnnouncesItsTextAfterTheFocus();
    void errorBoxAnnouncesWhatItShows();
    void windowAnnouncesOnceWhenActive();
    void windowsAreWindowsNamedByTheirTitles_data();
    void windowsAreWindowsNamedByTheirTitles();
    void everyControlIsNamedAndAddressable_data();
    void everyControlIsNamedAndAddressable();

private:

    WindowsPerTest<> m_form{Help::Without};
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
}

void TestAccessibility::cleanupTestCase()
{
    QAccessible::installUpdateHandler(m_previous);
}

void TestAccessibility::init()
{
    QVERIFY(m_form.start());
    updates.clear();
}

void TestAccessibility::cleanup()
{
    m_form.stop();
    updates.clear();
}

void TestAccessibility::messagesAreAnnounced_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("race starts") << "start" << QStringList{"Die Schnecken rennen..."};
    QTest::newRow("winner, bet right")
        << "win" << QStringList{"Die Schnecken rennen...", "Schnecke 1 hat gewonnen. Sie hatten recht!"};
    QTest::newRow("winner, bet wrong") << "lose" << QStringList{"Die Schnecken rennen...", "Schnecke 5 hat gewonnen."};
    // The rerun starts at once and keeps the message on the line.
    QTest::newRow("invalid race") << "tie" << QStringList{"Die Schnecken rennen...", InvalidRaceText};
    QTest::newRow("right cheat code") << "cheat" << QStringList{"Barnabo hat dir ja anscheinend erlaubt zu cheaten."};
    QTest::newRow("wrong cheat code") << "wrong code" << QStringList{"DU darfst nicht schummeln!"};
    QTest::newRow("empty stake") << "no stake" << QStringList{"Die Schnecken rennen..."};
}

void TestAccessibility::messagesAreAnnounced()
{
    QFETCH(QString, action);
    QFETCH(QStringList, said);
    TestForm &f = *m_form;
    if (action == "start") {
        f.Button1Click();
    } else if (action == "win") {
        f.raceTo({470, 460, 450, 440, 430});
    } else if (action == "lose") {
        f.raceTo({430, 440, 450, 460, 470});
    } else if (action == "tie") {
        f.raceTo({470, 460, 450, 450, 430});
    } else if (action == "no stake") {
        f.SpinEdit1->setText(QString());
        f.Button1Click();
        QCOMPARE(f.errors.size(), 1);
    } else {
        f.FormDblClick();
        f.SpinEdit1->setText(action == "cheat" ? QString::number(CheatCode) : wrongCheatCode());
        f.Button7Click();
    }
    QCOMPARE(f.Ausgabe->text(), said.constLast());
    // Each message once, whole, in the order it appeared: a won bet is not
    // first announced as the bare winner.
    QCOMPARE(announcements(), said);
    QCOMPARE(announcements(f.Ausgabe), said);
}

void TestAccessibility::repeatedInvalidRaceIsAnnouncedAgain()
{
    m_form->raceTo({470, 460, 450, 450, 430});
    QCOMPARE(announcements().count(InvalidRaceText), 1);
    // The rerun ends in a tie again: the line keeps its text, but the player
    // must still hear that this race did not count either.
    m_form->raceTo({470, 460, 450, 450, 430});
    QCOMPARE(m_form->Ausgabe->text(), InvalidRaceText);
    QCOMPARE(announcements().count(InvalidRaceText), 2);
    QCOMPARE(announcements().constLast(), InvalidRaceText);
}

// The screen-reader test plays this seed in the real program and expects
// exactly this; here it is checked where the ticks can be counted.
void TestAccessibility::seededRaceTiesTwiceThenSnailOneWins()
{
    TestForm &f = *m_form;
    MoveSeed = 233;
    f.Button1->click();
    for (int tick = 0; tick < 10000 && f.Timer1->isActive(); ++tick)
        f.Timer1Timer();
    QVERIFY(!f.Timer1->isActive());
    QCOMPARE(announcements(), (QStringList{"Die Schnecken rennen...", InvalidRaceText, InvalidRaceText,
                                           "Schnecke 1 hat gewonnen. Sie hatten recht!"}));
}

void TestAccessibility::clearingTheLineSaysNothing()
{
    TestForm &f = *m_form;
    f.Button1Click();
    updates.clear();
    f.Button3Click();
    QVERIFY(f.Ausgabe->text().isEmpty());
    QVERIFY(announcements().isEmpty());
    // Nor does a line nobody can see.
    f.hide();
    f.Ausgabe->showMessage(QStringLiteral("Probe"));
    QVERIFY(announcements().isEmpty());
}

void TestAccessibility::messageLineIsReadableByItsText()
{
    TestForm &f = *m_form;
    QCOMPARE(nameOf(f.Ausgabe), QString());
    m_form->raceTo({470, 460, 450, 440, 430});
    QCOMPARE(nameOf(f.Ausgabe), QStringLiteral("Schnecke 1 hat gewonnen. Sie hatten recht!"));
    // A tool that follows the name hears of each change.
    const bool nameChanged = std::any_of(updates.begin(), updates.end(), [&](const Update &u) {
        return u.object == f.Ausgabe && u.type == QAccessible::NameChanged;
    });
    QVERIFY(nameChanged);
    // Announcing does not change the screen: the line never hides.
    const bool hidden = std::any_of(updates.begin(), updates.end(), [&](const Update &u) {
        return u.object == f.Ausgabe && u.type == QAccessible::ObjectHide;
    });
    QVERIFY(!hidden);
    QVERIFY(f.Ausgabe->isVisible());
}

// A message reaches a screen reader through one event, the one this build's
// Qt has for it: from Qt 6.8 on a request to announce the text, from an
// ordinary label; before that the line's own appearance as a notification.
// Both at once would have each message said twice.
void TestAccessibility::messageTakesOneWayToTheScreenReader()
{
    TestForm &f = *m_form;
    const QString text = QStringLiteral("Probe");
    f.Ausgabe->showMessage(text);
    QList<QAccessible::Event> voiced;
    for (const Update &u : std::as_const(updates)) {
        if (u.object == f.Ausgabe && (isAnnouncement(u) || u.type == QAccessible::ObjectShow))
            voiced.append(u.type);
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QCOMPARE(voiced, QList<QAccessible::Event>{QAccessible::Announcement});
    QCOMPARE(roleOf(f.Ausgabe), QAccessible::StaticText);
#else
    QCOMPARE(voiced, QList<QAccessible::Event>{QAccessible::ObjectShow});
    QCOMPARE(roleOf(f.Ausgabe), QAccessible::Notification);
#endif
    QCOMPARE(announcements(f.Ausgabe), QStringList{text});
    QCOMPARE(nameOf(f.Ausgabe), text);
}

// A screen reader's review commands read the places and results as they
// stand, as ordinary labels named by their text.
void TestAccessibility::resultLabelsAreOrdinaryLabels()
{
    TestForm &f = *m_form;
    f.RadioGroup2->setItemIndex(0);  // snail 1 on place 1: right
    f.RadioGroup3->setItemIndex(0);  // snail 2 on place 1: wrong
    m_form->raceTo({470, 460, 450, 440, 430});
    for (int k = 0; k < rules::Lanes; ++k) {
        QCOMPARE(roleOf(f.placeLabels[k]), QAccessible::StaticText);
        QCOMPARE(nameOf(f.placeLabels[k]), QStringLiteral("Platz %1 ").arg(k + 1));
        QCOMPARE(roleOf(f.resultLabels[k]), QAccessible::StaticText);
    }
    QCOMPARE(nameOf(f.Label10), QStringLiteral("Gewonnen!"));
    QCOMPARE(nameOf(f.Label11), QStringLiteral("Verloren!"));
    QVERIFY(announcements(f.Label10).isEmpty() && announcements(f.Label16).isEmpty());
}

// No control carries a fixed name of its own: each is named by its caption,
// its group's title or the label beside it, so the two cannot drift apart.
void TestAccessibility::namesFollowWhatTheControlShows_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("source");  // the widget whose text names it
    QTest::addColumn<QString>("name");
    QTest::newRow("button caption") << "Button1" << "Button1" << "Start";
    QTest::newRow("hidden button caption") << "Button7" << "Button7" << "Cheat";
    QTest::newRow("group title") << "RadioGroup1" << "RadioGroup1" << "Sieger";
    QTest::newRow("place bet title") << "RadioGroup4" << "RadioGroup4" << "Schnecke 3";
    QTest::newRow("stake field, by its label") << "SpinEdit1" << "Label7" << "Einsatz";
    QTest::newRow("winnings field, by its label") << "Edit1" << "Label6" << "Gewinn";
    QTest::newRow("total field, by its label") << "Edit3" << "Label8" << "Gesammt";
}

void TestAccessibility::namesFollowWhatTheControlShows()
{
    QFETCH(QString, control);
    QFETCH(QString, source);
    QFETCH(QString, name);
    auto *widget = m_form->findChild<QWidget *>(control);
    auto *shown = m_form->findChild<QWidget *>(source);
    QVERIFY(widget && shown);
    QVERIFY2(widget->accessibleName().isEmpty(), "a fixed accessible name hides what the control shows");
    QCOMPARE(nameOf(widget), name);

    const QString renamed = QStringLiteral("Probe");
    if (auto *button = qobject_cast<QPushButton *>(shown))
        button->setText(renamed);
    else if (auto *group = qobject_cast<QGroupBox *>(shown))
        group->setTitle(renamed);
    else if (auto *label = qobject_cast<QLabel *>(shown))
        label->setText(renamed);
    else
        QFAIL("no text to change");
    QCOMPARE(nameOf(widget), renamed);
}

void TestAccessibility::errorBoxAnnouncesItsTextAfterTheFocus()
{
    FormWithErrorBox form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QString text = QStringLiteral("'' ist kein gültiger Integerwert.");
    // Two boxes in a row: each one is announced.
    for (int round = 1; round <= 2; ++round) {
        updates.clear();
        // The box says its text a turn of the event loop after it became
        // active; it is answered once that has happened.
        NextMessageBox next([&](QMessageBox &) {
            QTRY_VERIFY2(announcements().contains(text), "the box never announced its text");
        });
        form.showError(QStringLiteral("'%1' ist kein gültiger Integerwert."), QString());
        QVERIFY2(next.answered(), qPrintable(QStringLiteral("box %1: %2").arg(round).arg(next.failure())));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(announcements(), QStringList{text});
        // Said after the focus landed in the box, so that the screen reader's
        // word on the focused button does not cut it off.
        const auto focus = std::find_if(updates.begin(), updates.end(), [](const Update &u) {
            return u.type == QAccessible::Focus && u.className == "QPushButton";
        });
        const auto said = std::find_if(updates.begin(), updates.end(), isAnnouncement);
        QVERIFY2(focus != updates.end(), "the box's button never took the focus");
        QVERIFY(focus < said);
    }
}

// What a screen reader is told is what the box shows, elided as it is.
void TestAccessibility::errorBoxAnnouncesWhatItShows()
{
    ErrorBox box(QStringLiteral("Titel"), QStringLiteral("'%1' geht nicht."), QString(5000, QLatin1Char('W')));
    QVERIFY(box.text().size() < 5000);
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QTRY_COMPARE(announcements(), QStringList{box.text()});
}

void TestAccessibility::windowAnnouncesOnceWhenActive()
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("OK"), &window);
    announceWhenActive(&window, QStringLiteral("Probe"));
    // Adds nothing the player could see.
    for (const QWidget *child : window.findChildren<QWidget *>())
        QVERIFY2(child == button || child->size().isEmpty(), child->metaObject()->className());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(announcements(), QStringList{QStringLiteral("Probe")});
    // Windows hands a window that became active its focus in a message of
    // its own, after the one that activated it.
    QTRY_COMPARE(QApplication::focusWidget(), button);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // The line stays shown after its announcement, and showing it again
    // would say nothing: hidden, it tells whether the window would still
    // have it announce itself.
    auto *line = window.findChild<MessageLine *>();
    QVERIFY(line);
    line->hide();
#endif
    // Coming back to the window is no news.
    QWidget other;
    other.show();
    QVERIFY(activateUntilActive(&other));
    QVERIFY(activateUntilActive(&window));
    QCoreApplication::processEvents();
    QCOMPARE(announcements().size(), 1);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    QVERIFY(line->isHidden());
#endif
}

void TestAccessibility::windowsAreWindowsNamedByTheirTitles_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    // A screen reader presents a window, by its name, when it becomes
    // active; an area of a window it passes over.
    QTest::newRow("race window") << "race" << int(QAccessible::Window) << "Kriechderby";
    QTest::newRow("help window") << "help" << int(QAccessible::Window) << "Hilfe";
    QTest::newRow("another plain window keeps Qt's role") << "other" << int(QAccessible::Client) << "Probe";
}

void TestAccessibility::windowsAreWindowsNamedByTheirTitles()
{
    QFETCH(QString, window);
    QFETCH(int, role);
    QFETCH(QString, name);
    TForm2 help(&*m_form);
    QWidget other;
    other.setWindowTitle(QStringLiteral("Probe"));
    QWidget *shown = window == QLatin1String("race") ? static_cast<QWidget *>(&*m_form)
                     : window == QLatin1String("help") ? static_cast<QWidget *>(&help)
                                                       : &other;
    // Asked as a screen reader asks: of a window on the screen. Qt 6.11
    // names a window that was never shown with nothing.
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(shown);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // The controls inside keep what Qt makes of them.
    QPushButton *button = shown->findChild<QPushButton *>();
    if (button)
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->role(), QAccessible::Button);
}

// Every control a player reaches by keyboard or mouse, and every snail a
// click can bet on, tells a screen reader what it is, and each has an
// address of its own. A field whose label is no buddy, or radio items
// without names of their own, fail here.
void TestAccessibility::everyControlIsNamedAndAddressable_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("race window") << "race";
    QTest::newRow("help window") << "help";
}

void TestAccessibility::everyControlIsNamedAndAddressable()
{
    QFETCH(QString, window);
    TForm2 help(&*m_form);
    QWidget *shown = window == QLatin1String("race") ? static_cast<QWidget *>(&*m_form) : &help;
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    QStringList unnamed;
    QStringList checked;
    QHash<QString, QString> addresses;  // address, the control's name
    QStringList shared;
    for (QWidget *widget : shown->findChildren<QWidget *>()) {
        // A control whose focus goes to another takes part through that one.
        const bool actedOn = (widget->focusPolicy() != Qt::NoFocus && !widget->focusProxy())
                             || qobject_cast<Picture *>(widget);
        if (!actedOn || !widget->isVisibleTo(shown))
            continue;
        const QString name = nameOf(widget);
        const QString address = addressOf(widget);
        checked.append(address);
        if (name.trimmed().isEmpty())
            unnamed.append(address);
        if (addresses.contains(address))
            shared.append(QStringLiteral("%1 (%2 and %3)").arg(address, addresses.value(address), name));
        addresses.insert(address, name);
    }
    QVERIFY2(!checked.isEmpty(), "no control found to check");
    QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("unnamed: ") + unnamed.join(QStringLiteral(", "))));
    QVERIFY2(shared.isEmpty(), qPrintable(QStringLiteral("shared addresses: ") + shared.join(QStringLiteral(", "))));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
