/*
 * Two functions that look at the raw command line are called directly, with an argc and argv built
 * from each data row, and the optional exit status they return is compared with the row. For
 * answerWithoutDisplay a counter, raised by a routine that initTestCase registers with Qt before
 * the first row, also shows whether an application object was made on the way. For
 * refuseWithoutDisplay the process environment is the second input, so each row starts from a
 * cleared one and puts the old values back afterwards.
 */
#include "app/commandline.h"

#include <QCoreApplication>
#include <QtTest>

#include <optional>
#include <utility>
#include <vector>

namespace {

// At namespace scope because Qt takes a plain function pointer without arguments, so the routine
// has nowhere else to leave its count.
int applicationsMade = 0;

void countApplication()
{
    ++applicationsMade;
}

} // namespace

// Inside the program, where the black-box test cannot look: an application
// object made before QApplication costs every start, so the command line may
// make one only when it is about to answer and end the program.
class TestAnswerWithoutDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void applicationOnlyToAnswer_data();
    void applicationOnlyToAnswer();
    void refusedWithoutDisplay_data();
    void refusedWithoutDisplay();
};

void TestAnswerWithoutDisplay::initTestCase()
{
    // Qt calls these from every new application object's constructor.
    qAddPreRoutine(countApplication);
}

// A row that expects -1 also expects no application object, and a row that expects status 0
// expects exactly one.
void TestAnswerWithoutDisplay::applicationOnlyToAnswer_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");  // -1: the program goes on
    QTest::addColumn<int>("made");

    QTest::newRow("no arguments") << QStringList{} << -1 << 0;
    QTest::newRow("Qt's own options") << QStringList{"-platform", "offscreen", "-reverse"} << -1 << 0;
    QTest::newRow("unknown option, refused later") << QStringList{"--fast"} << -1 << 0;
    QTest::newRow("stray argument, refused later") << QStringList{"race.txt"} << -1 << 0;
    // Unlike --version this one must not be answered here: the row wants no status and no
    // application object.
    QTest::newRow("--help-all, answered by QApplication") << QStringList{"--help-all"} << -1 << 0;
    QTest::newRow("--version") << QStringList{"--version"} << 0 << 1;
    // The option is still found behind another option and that option's value: argc is 4 with the
    // program name, and the result is status 0 with one object made.
    QTest::newRow("-v behind a Qt option") << QStringList{"-style", "Fusion", "-v"} << 0 << 1;
}

void TestAnswerWithoutDisplay::applicationOnlyToAnswer()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(int, made);

    arguments.prepend(QStringLiteral("kriechderby"));
    // Owns the bytes that argv points into, so it is filled completely first and has to outlive
    // the call.
    std::vector<QByteArray> storage;
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    // As in main, argv ends with a null pointer that argc does not count.
    argv.push_back(nullptr);

    // The routine stays registered for the whole run, so without this reset a row would also count
    // the objects of the rows before it.
    applicationsMade = 0;
    const auto answered = commandline::answerWithoutDisplay(static_cast<int>(storage.size()), argv.data());
    // An empty optional becomes -1, the value the rows use for a program that goes on.
    QCOMPARE(answered.value_or(-1), status);
    QCOMPARE(applicationsMade, made);
    // Whatever object was made to answer must be gone again on return, since Qt allows only one
    // application object at a time.
    QVERIFY(!QCoreApplication::instance());
}

void TestAnswerWithoutDisplay::refusedWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");  // NAME=value, on top of none of the three
    QTest::addColumn<bool>("refused");

    QTest::newRow("nothing set") << QStringList{} << QStringList{} << true;
    // A variable that is set to nothing counts as no display, so testing only whether it exists
    // would fail this row.
    QTest::newRow("set but empty") << QStringList{} << QStringList{"DISPLAY=", "WAYLAND_DISPLAY="} << true;
    QTest::newRow("an X display") << QStringList{} << QStringList{"DISPLAY=:0"} << false;
    QTest::newRow("a Wayland display") << QStringList{} << QStringList{"WAYLAND_DISPLAY=wayland-0"} << false;
    QTest::newRow("a platform by the environment") << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen"}
                                                   << false;
    QTest::newRow("a platform by -platform") << QStringList{"-platform", "offscreen"} << QStringList{} << false;
    QTest::newRow("a platform by --platform=") << QStringList{"--platform=offscreen"} << QStringList{} << false;
    QTest::newRow("another option") << QStringList{"-reverse"} << QStringList{} << true;
}

void TestAnswerWithoutDisplay::refusedWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, refused);
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    QSKIP("the desktop is always there");
#endif
    const char *names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    // The optional keeps a variable that was unset apart from one that was set but empty, so that
    // each is restored as it was.
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved;
    for (const char *name : names) {
        saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        // A desktop session that runs the tests has a display of its own, which would turn the
        // "nothing set" row into one that is not refused.
        qunsetenv(name);
    }
    // A failing QCOMPARE returns from the function at once; the guard restores the variables on
    // that way out too.
    const auto restore = qScopeGuard([&] {
        for (const auto &[name, value] : saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    });
    // Splits at the first equals sign: "DISPLAY=:0" gives the name DISPLAY and the value ":0", and
    // "DISPLAY=" gives an empty value.
    for (const QString &setting : environment)
        qputenv(setting.section(QLatin1Char('='), 0, 0).toLatin1().constData(),
                setting.section(QLatin1Char('='), 1).toLocal8Bit());

    arguments.prepend(QStringLiteral("kriechderby"));
    std::vector<QByteArray> storage;
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto status = commandline::refuseWithoutDisplay(static_cast<int>(storage.size()), argv.data());
    QCOMPARE(status.has_value(), refused);
    // Reads the status only where the comparison above has shown that there is one.
    if (refused)
        QCOMPARE(*status, 1);
}

// No application object may exist around these tests: one made by the test's own main would make
// the check on instance() fail.
QTEST_APPLESS_MAIN(TestAnswerWithoutDisplay)
#include "tst_answerwithoutdisplay.moc"
