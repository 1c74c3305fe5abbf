// The field table that ztctl reads and sets records by agrees with the codecs: a field is
// read for a kind when the reply fills it, and written when changing it changes what the
// set messages carry.
#include "devices/record_fields.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_main.h"

#include <QtTest>

using Devices::ZT;

namespace {

using Object = ZT::object_type;
using Parms = ZT::parms_type;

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
        WindowTest::Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        WindowTest::SideLink side(sim);
        ZT &link = side.link;

        const auto [first, second] = sentinels<Object>(Devices::objectFields());
        link.ObjectData = first;
        QVERIFY(link.GetObjectData(kind, number));
        const Object readOverFirst = link.ObjectData;
        link.ObjectData = second;
        QVERIFY(link.GetObjectData(kind, number));
        const Object readOverSecond = link.ObjectData;

        for (const Devices::ObjectField &f : Devices::objectFields()) {
            QVERIFY2(same(readOverFirst, readOverSecond, f) == f.readFor(kind), f.name);
            // It decides whether the activation goes out; it is not sent itself.
            if (f.member == decltype(f.member)(&Object::Barcode))
                continue;
            QVERIFY(link.GetObjectData(kind, number));
            const Object read = link.ObjectData;
            sim->clearRequests();
            link.SetObjectData(kind, number);
            const QStringList unchanged = sim->requests();
            link.ObjectData = read;
            change(link.ObjectData, f);
            sim->clearRequests();
            link.SetObjectData(kind, number);
            QVERIFY2((sim->requests() != unchanged) == f.writtenFor(kind), f.name);
        }
        QVERIFY(side.reporter.reports.isEmpty());
    }

    void parmsFields()
    {
        WindowTest::Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        WindowTest::SideLink side(sim);
        ZT &link = side.link;

        const auto [first, second] = sentinels<Parms>(Devices::parmsFields());
        link.ParmsData = first;
        QVERIFY(link.GetParmsData());
        const Parms readOverFirst = link.ParmsData;
        link.ParmsData = second;
        QVERIFY(link.GetParmsData());
        const Parms readOverSecond = link.ParmsData;

        for (const Devices::ParmsField &f : Devices::parmsFields()) {
            QVERIFY2(same(readOverFirst, readOverSecond, f), f.name);
            QVERIFY(link.GetParmsData());
            const Parms read = link.ParmsData;
            sim->clearRequests();
            link.SetParmsData();
            const QStringList unchanged = sim->requests();
            link.ParmsData = read;
            change(link.ParmsData, f);
            sim->clearRequests();
            link.SetParmsData();
            QVERIFY2((sim->requests() != unchanged) == f.written, f.name);
        }
        QVERIFY(side.reporter.reports.isEmpty());
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestRecordFields>(argc, argv);
}

#include "test_record_fields.moc"
