#include "procstatus/procstatus.h"

#include <QtTest>

#include <cstring>

#include <sys/mman.h>

class TestProcStatus : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void selfFollowsWhatTheProcessHolds();
};

void TestProcStatus::parse_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<qint64>("peakKb");      // -1: missing
    QTest::addColumn<qint64>("residentKb");

    QTest::newRow("as the kernel writes it")
        << QByteArray("Name:\tkriechderby\nUmask:\t0022\nVmPeak:\t  812345 kB\nVmSize:\t  801234 kB\n"
                      "VmLck:\t       0 kB\nVmHWM:\t   35332 kB\nVmRSS:\t   35072 kB\nRssAnon:\t   12000 kB\n"
                      "RssFile:\t   23072 kB\nThreads:\t3\n")
        << qint64(35332) << qint64(35072);
    QTest::newRow("other order, no newline at the end")
        << QByteArray("VmRSS:\t 12 kB\nVmHWM:\t 34 kB") << qint64(34) << qint64(12);
    QTest::newRow("only the sizes, which are not what is resident")
        << QByteArray("VmPeak:\t 1000 kB\nVmSize:\t 900 kB\nRssAnon:\t 80 kB\n") << qint64(-1) << qint64(-1);
    QTest::newRow("a figure without its number")
        << QByteArray("VmHWM:\t kB\nVmRSS:\t 5 kB\n") << qint64(-1) << qint64(5);
    QTest::newRow("a figure in a unit other than kB")
        << QByteArray("VmHWM:\t 7 kB\nVmRSS:\t 5 MB\n") << qint64(7) << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1) << qint64(-1);
}

void TestProcStatus::parse()
{
    QFETCH(QByteArray, status);
    QFETCH(qint64, peakKb);
    QFETCH(qint64, residentKb);
    const procstatus::Memory memory = procstatus::parse(status);
    QCOMPARE(memory.peakKb, peakKb);
    QCOMPARE(memory.residentKb, residentKb);
}

// Mapped and unmapped directly, so that no allocator (nor a sanitizer's
// quarantine) decides when the pages come and go.
void TestProcStatus::selfFollowsWhatTheProcessHolds()
{
    constexpr qint64 BlockKb = 64 * 1024;
    // Whatever else the process does meanwhile moves the figures by far less,
    // and so does the kernel, which brings its counts up to date only every
    // few dozen pages.
    constexpr qint64 AtLeastKb = BlockKb * 9 / 10;

    const procstatus::Memory before = procstatus::self();
    QVERIFY2(before.residentKb > 0 && before.peakKb >= before.residentKb, "no figures for this process");

    void *block = mmap(nullptr, BlockKb * 1024, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(block != MAP_FAILED);
    std::memset(block, 1, BlockKb * 1024);
    const procstatus::Memory holding = procstatus::self();
    QCOMPARE(munmap(block, BlockKb * 1024), 0);
    const procstatus::Memory after = procstatus::self();

    QCOMPARE_GE(holding.residentKb, before.residentKb + AtLeastKb);
    QCOMPARE_GE(holding.peakKb, holding.residentKb);
    // The peak keeps what the process held; the resident figure gives it back.
    QCOMPARE_GE(after.peakKb, before.residentKb + AtLeastKb);
    QCOMPARE_LE(after.residentKb, holding.residentKb - AtLeastKb);
}

QTEST_APPLESS_MAIN(TestProcStatus)
#include "tst_procstatus.moc"
