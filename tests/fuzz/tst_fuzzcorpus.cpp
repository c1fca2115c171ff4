#include "rules/wholenumber.h"
#include "wholenumberreference.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Replays the fuzzer's seed corpus and every kept regression input through
// both stake readers, so the ordinary suite holds them to agreement without
// needing clang or libFuzzer.
class TestFuzzCorpus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readersAgree_data();
    void readersAgree();

private:
    static QFileInfoList inputs(const QString &folder);
};

namespace {

QString describe(const std::optional<std::int32_t> &value)
{
    return value ? QString::number(*value) : QStringLiteral("rejected");
}

} // namespace

QFileInfoList TestFuzzCorpus::inputs(const QString &folder)
{
    // Hidden files are left out: the regression folder keeps a .gitkeep.
    return QDir(folder).entryInfoList(QDir::Files, QDir::Name);
}

void TestFuzzCorpus::initTestCase()
{
    // A moved folder would otherwise leave the table empty and the test green.
    QVERIFY2(!inputs(QStringLiteral(CORPUS_DIR)).isEmpty(), "no seed inputs in " CORPUS_DIR);
    QVERIFY2(QDir(QStringLiteral(REGRESSION_DIR)).exists(), "missing folder " REGRESSION_DIR);
}

void TestFuzzCorpus::readersAgree_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &folder : {QStringLiteral(CORPUS_DIR), QStringLiteral(REGRESSION_DIR)}) {
        for (const QFileInfo &file : inputs(folder)) {
            const QString row = file.dir().dirName() + u'/' + file.fileName();
            QTest::newRow(qPrintable(row)) << file.absoluteFilePath();
        }
    }
}

void TestFuzzCorpus::readersAgree()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray bytes = file.readAll();
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QCOMPARE(describe(rules::parseWholeNumber(text)), describe(referenceWholeNumber(text)));
}

QTEST_APPLESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
