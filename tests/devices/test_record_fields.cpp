// The field table that ztctl reads and sets records by agrees with the codecs: a field is
// read for a kind when the reply fills it, and written when changing it changes what the
// set messages carry.
#include "devices/record_fields.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_main.h"

#include <QtTest>

#include <functional>

using Devices::ZT;

namespace {

using Object = Devices::object_type;
using Parms = Devices::parms_type;

// A value that differs from whatever the field holds.
template <typename Record>
void change(Record &record, const Devices::RecordField<Record> &field)
{
    std::visit(
        [&record](auto member) {
            auto &value = record.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>)
                value = !value;
            else if constexpr (std::is_same_v<Value, qint32>)
                value += 7;
            else
                value += QStringLiteral("x");
        },
        field.member);
}

// Two records of distinct values everywhere, so that a field the reply does not fill
// keeps telling them apart.
template <typename Record, typename Field>
std::pair<Record, Record> sentinels(const std::vector<Field> &fields)
{
    std::pair<Record, Record> both;
    for (const Field &f : fields)
        change(both.second, f);
    return both;
}

template <typename Record>
bool same(const Record &a, const Record &b, const Devices::RecordField<Record> &field)
{
    return std::visit([&](auto member) { return a.*member == b.*member; }, field.member);
}

// A read's record kept where the next read and write take it from; false when there was none.
template <typename Record>
bool readInto(Record &record, const std::optional<Record> &read)
{
    if (read)
        record = *read;
    return read.has_value();
}

// Checks each field against a codec: `read` fills `record` from the controller, `write`
// sends it back. `skip` names a field the write test leaves out.
template <typename Record, typename Field, typename IsRead, typename IsWritten>
void agree(ZtSim::Simulator *sim, Record &record, const std::vector<Field> &fields, const std::function<bool()> &read,
           const std::function<void()> &write, IsRead isRead, IsWritten isWritten,
           const std::function<bool(const Field &)> &skip = {})
{
    const auto [first, second] = sentinels<Record>(fields);
    record = first;
    QVERIFY(read());
    const Record readOverFirst = record;
    record = second;
    QVERIFY(read());
    const Record readOverSecond = record;

    for (const Field &f : fields) {
        QVERIFY2(same(readOverFirst, readOverSecond, f) == isRead(f), f.name);
        if (skip && skip(f))
            continue;
        QVERIFY(read());
        const Record before = record;
        sim->clearRequests();
        write();
        const QStringList unchanged = sim->requests();
        record = before;
        change(record, f);
        sim->clearRequests();
        write();
        QVERIFY2((sim->requests() != unchanged) == isWritten(f), f.name);
    }
}

// The simulator and the link itself logged in to it: the field tables are checked against
// the codecs, which decode records over the one given them and write the one given.
struct RawLink {
    ZT link;
    TestSupport::RecordingReporter reporter;
    explicit RawLink(WindowTest::Sim &sim)
    {
        TestSupport::useShortTimeouts(link);
        reporter.install(link);
        TestSupport::setEndpoint(link, &Devices::Endpoints::macPort, sim->udpPort());
        link.Connect(true, QStringLiteral("127.0.0.1"), sim->tcpPort(), QStringLiteral("zt"));
    }
};

struct Connected {
    WindowTest::Sim sim;
    RawLink side{sim};
};

} // namespace

class TestRecordFields : public QObject
{
    Q_OBJECT

private slots:
    void objectFields_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number");
        // The simulator's print file DEMO has objects of every kind; counter 1 is a barcode's content.
        QTest::newRow("text") << 0 << 1;
        QTest::newRow("counter") << 1 << 2;
        QTest::newRow("time") << 2 << 1;
        QTest::newRow("date") << 3 << 1;
        QTest::newRow("barcode") << 4 << 1;
        QTest::newRow("logo") << 5 << 1;
    }

    void objectFields()
    {
        QFETCH(int, kind);
        QFETCH(int, number);
        Connected c;
        QVERIFY2(c.sim.ok(), qPrintable(c.sim.error()));
        ZT &link = c.side.link;

        using Field = Devices::ObjectField;
        Object record;
        agree<Object, Field>(
            c.sim.operator->(), record, Devices::objectFields(),
            [&] { return readInto(record, TestSupport::readObject(link, kind, number, record)); },
            [&] { TestSupport::writeObject(link, kind, number, record); },
            [kind](const Field &f) { return f.readFor(kind); }, [kind](const Field &f) { return f.writtenFor(kind); },
            // It decides whether the activation goes out; it is not sent itself.
            [](const Field &f) { return f.member == decltype(f.member)(&Object::Barcode); });
        QVERIFY(c.side.reporter.reports.isEmpty());
    }

    void parmsFields()
    {
        Connected c;
        QVERIFY2(c.sim.ok(), qPrintable(c.sim.error()));
        ZT &link = c.side.link;

        using Field = Devices::ParmsField;
        Parms record;
        agree<Parms, Field>(
            c.sim.operator->(), record, Devices::parmsFields(),
            [&] { return readInto(record, TestSupport::readParms(link, record)); }, [&] { TestSupport::writeParms(link, record); },
            [](const Field &) { return true; }, [](const Field &f) { return f.written; });
        QVERIFY(c.side.reporter.reports.isEmpty());
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestRecordFields>(argc, argv);
}

#include "test_record_fields.moc"
