#include "app/commandline.h"

#include <QCoreApplication>
#include <QtTest>

#include <vector>

namespace {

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
};

void TestAnswerWithoutDisplay::initTestCase()
{
    // Qt calls these from every new application object's constructor.
    qAddPreRoutine(countApplication);
}

void TestAnswerWithoutDisplay::applicationOnlyToAnswer_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");  // -1: the program goes on
    QTest::addColumn<int>("made");

    QTest::newRow("no arguments") << QStringList{} << -1 << 0;
    QTest::newRow("Qt's own options") << QStringList{"-platform", "offscreen", "-reverse"} << -1 << 0;
    QTest::newRow("unknown option, refused later") << QStringList{"--fast"} << -1 << 0;
    QTest::newRow("stray argument, refused later") << QStringList{"race.txt"} << -1 << 0;
    QTest::newRow("--help-all, answered by QApplication") << QStringList{"--help-all"} << -1 << 0;
    QTest::newRow("--version") << QStringList{"--version"} << 0 << 1;
    QTest::newRow("-v behind a Qt option") << QStringList{"-style", "Fusion", "-v"} << 0 << 1;
}

void TestAnswerWithoutDisplay::applicationOnlyToAnswer()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(int, made);

    arguments.prepend(QStringLiteral("kriechderby"));
    std::vector<QByteArray> storage;
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    applicationsMade = 0;
    const auto answered = commandline::answerWithoutDisplay(static_cast<int>(storage.size()), argv.data());
    QCOMPARE(answered.value_or(-1), status);
    QCOMPARE(applicationsMade, made);
    QVERIFY(!QCoreApplication::instance());
}

QTEST_APPLESS_MAIN(TestAnswerWithoutDisplay)
#include "tst_answerwithoutdisplay.moc"
