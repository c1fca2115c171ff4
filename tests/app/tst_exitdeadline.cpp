#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

// The deadline that bounds the game's end, in a program of its own whose end
// takes as long as each case says.
class TestExitDeadline : public QObject
{
    Q_OBJECT

private slots:
    void ending_data();
    void ending();
};

void TestExitDeadline::ending_data()
{
    QTest::addColumn<QString>("teardown");  // milliseconds, or "never"
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("status");        // 3: ended by the deadline; 0: by main
    QTest::addColumn<int>("atLeastMs");
    QTest::addColumn<int>("lessThanMs");

    // The bounds leave a busy machine seconds, and still tell the cases apart.
    QTest::newRow("teardown that never ends: ended at the deadline")
        << QStringLiteral("never") << 500 << 3 << 500 << 20000;
    QTest::newRow("quick teardown: ended at once, not at the deadline")
        << QStringLiteral("0") << 20000 << 0 << 0 << 15000;
    QTest::newRow("slow teardown within the deadline: ended by itself")
        << QStringLiteral("300") << 20000 << 0 << 300 << 15000;
}

void TestExitDeadline::ending()
{
    QFETCH(QString, teardown);
    QFETCH(int, deadlineMs);
    QFETCH(int, status);
    QFETCH(int, atLeastMs);
    QFETCH(int, lessThanMs);

    QStringList command = QProcess::splitCommand(QStringLiteral(PROBE_LAUNCHER));
    command << QStringLiteral(PROBE_PATH) << teardown << QString::number(deadlineMs);
    QProcess probe;
    QElapsedTimer clock;
    clock.start();
    probe.start(command.takeFirst(), command);
    QVERIFY2(probe.waitForFinished(lessThanMs + 5000), "the probe did not end");
    const qint64 took = clock.elapsed();

    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), status);
    QVERIFY2(took >= atLeastMs, qPrintable(QStringLiteral("ended after %1 ms").arg(took)));
    QVERIFY2(took < lessThanMs, qPrintable(QStringLiteral("ended after %1 ms").arg(took)));
    // What it had written but not flushed is not lost, however it ended.
    QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("written before the end"));
}

QTEST_GUILESS_MAIN(TestExitDeadline)
#include "tst_exitdeadline.moc"
