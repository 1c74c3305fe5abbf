// Job files as an integrator writes and reads them: the exact text a save produces, and
// the one line that refuses a file that cannot be used.
#include "jobs/changeover.h"
#include "jobs/job_file.h"
#include "tests/common/test_main.h"
#include "tests/jobs/job_texts.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const Devices::ObjectField *objectField(const char *name)
{
    for (const Devices::ObjectField &f : Devices::objectFields()) {
        if (qstrcmp(f.name, name) == 0)
            return &f;
    }
    return nullptr;
}

const Devices::ParmsField *parmsField(const char *name)
{
    for (const Devices::ParmsField &f : Devices::parmsFields()) {
        if (qstrcmp(f.name, name) == 0)
            return &f;
    }
    return nullptr;
}

// A job with a text, a counter and two parameters, as a save would make it.
Jobs::Job sampleJob()
{
    Jobs::Job job;
    job.name = QStringLiteral("Lot 4712");
    job.printFile = QStringLiteral("LABEL");
    job.printFileSource = QStringLiteral("files/label.zt");
    Jobs::ObjectSetting counter{1, 3, {}, {objectField("Active"), objectField("Count"), objectField("Max")}};
    counter.values.Active = true;
    counter.values.Count = 100;
    counter.values.Max = 9999;
    Jobs::ObjectSetting text{0, 2, {}, {objectField("Active"), objectField("Text")}};
    text.values.Text = QStringLiteral("Lot \"4712\" é ß");
    job.objects = {text, counter};
    Devices::parms_type parms;
    parms.StartDelay = -5;
    parms.Edge = true;
    job.parameters = parms;
    job.parameterFields = {parmsField("StartDelay"), parmsField("Edge")};
    job.print = true;
    return job;
}


} // namespace

class TestJobFile : public QObject
{
    Q_OBJECT

private slots:
    // Sorted keys, two-space indent, one field per line: a file that diffs well, and that
    // reads back as the job it was written from.
    void textAndBack()
    {
        const Jobs::Job job = sampleJob();
        QCOMPARE(QString::fromUtf8(Jobs::jobText(job)), QString::fromUtf8(SampleText));

        const std::variant<Jobs::Job, QString> read = Jobs::parseJob(SampleText, QStringLiteral("/jobs/lot.ztjob"));
        if (const QString *why = std::get_if<QString>(&read))
            QFAIL(qPrintable(*why));
        const Jobs::Job &back = std::get<Jobs::Job>(read);
        QCOMPARE(Jobs::jobText(back), QByteArray(SampleText));
        // Sorted by kind and number whatever the file's order; the source beside the job file.
        QCOMPARE(back.objects.front().kind, 0);
        QCOMPARE(back.sourcePath(), QStringLiteral("/jobs/files/label.zt"));
        QCOMPARE(back.objects.back().fields.size(), std::size_t(3));
    }

    void writeRefusesToOverwrite()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("a.ztjob"));
        QString why;
        QVERIFY(Jobs::writeJob(path, sampleJob(), false, why));
        Jobs::Job other = sampleJob();
        other.name = QStringLiteral("other");
        QVERIFY(!Jobs::writeJob(path, other, false, why));
        QCOMPARE(why, path + QStringLiteral(" exists"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(SampleText));
        file.close();
        QVERIFY(Jobs::writeJob(path, other, true, why));
        const std::variant<Jobs::Job, QString> read = Jobs::readJob(path);
        QVERIFY(std::holds_alternative<Jobs::Job>(read));
        QCOMPARE(std::get<Jobs::Job>(read).name, QStringLiteral("other"));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        for (const RefusedJob &r : refusedJobs())
            QTest::newRow(r.row) << r.text << QString::fromUtf8(r.message);
    }

    void refused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        const std::variant<Jobs::Job, QString> read = Jobs::parseJob(text, QStringLiteral("j.ztjob"));
        QVERIFY(std::holds_alternative<QString>(read));
        QCOMPARE(std::get<QString>(read), message);
    }

    // A counter's count advances while printing: held and sent, never a difference. A field
    // the job leaves out is no concern of it.
    void countIsNoDifference()
    {
        const Jobs::Job job = sampleJob();
        Jobs::Setup setup;
        setup.printFile = QStringLiteral("LABEL");
        Devices::object_type text;
        text.Text = QStringLiteral("Lot \"4712\" é ß");
        text.Name = QStringLiteral("anything");
        Devices::object_type counter;
        counter.Active = true;
        counter.Count = 5000;
        counter.Max = 9999;
        counter.Min = 7;
        setup.values[{0, 2}] = text;
        setup.values[{1, 3}] = counter;
        setup.parameters = job.parameters;
        setup.parameters->Velocity = 99;
        QCOMPARE(Jobs::compare(job, setup), QList<Jobs::Difference>());

        setup.values[{1, 3}].Max = 10;
        setup.parameters->Edge = false;
        setup.values.erase({0, 2});
        setup.printFile = QStringLiteral("DEMO");
        QStringList lines;
        for (const Jobs::Difference &d : Jobs::compare(job, setup))
            lines << d.line();
        QCOMPARE(lines, QStringList({"printFile: \"DEMO\" -> \"LABEL\"", "object text 2: missing",
                                     "counter 3 Max: 10 -> 9999", "parameters Edge: false -> true"}));
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestJobFile>(argc, argv);
}

#include "test_job_file.moc"
