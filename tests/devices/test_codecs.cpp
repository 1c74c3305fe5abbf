/*
 * Tests how the ZT link encodes and decodes object and parameter records, using a ScriptedPeer
 * that plays the controller. Each case logs in, has the peer expect exact request bytes and answer
 * with a scripted reply, then checks three things: the bytes the peer received, the decoded record
 * compared field by field through describe, and the operator reports that reporter collected.
 * Reads start from previousObject or previousParms, whose every field differs from a default, so a
 * field the decoder does not fill keeps a value that shows. Writes check the exact order of "OBJ:"
 * and "PAR:" messages, and that replies carrying error codes do not stop that order. They also
 * check that a "#" in a field that would be sent refuses the whole object, and that a lost link
 * ends the run.
 */
#include "devices/object_kinds.h"
#include "devices/zt.h"
#include "tests/common/link_fixture.h"
#include "tests/common/record_text.h"
#include "tests/common/scripted_peer.h"
#include "tests/common/test_main.h"

#include <QtTest>

using Devices::ZT;
using TestSupport::ScriptedPeer;
using TestSupport::describe;
using TestSupport::readObject;
using TestSupport::readParms;
using TestSupport::writeObject;
using TestSupport::writeParms;

using Object = Devices::object_type;
using Parms = Devices::parms_type;
using KeyValues = QList<std::pair<QByteArray, QByteArray>>;

Q_DECLARE_METATYPE(Object)
Q_DECLARE_METATYPE(Parms)

namespace {

// The peer receives the login first, so every expected byte sequence below begins with Login.
const QByteArray Login = "CMD:C;pw#";

// Data messages "key:value#" in the given order, then the result message.
QByteArray reply(const KeyValues &pairs, int result = 0)
{
    // Example: reply({{"a", "1"}, {"b", ""}}, 3) gives "a:1#b:#RES:3#".
    QByteArray out;
    for (const auto &[key, value] : pairs)
        out += key + ':' + value + '#';
    return out + "RES:" + QByteArray::number(result) + '#';
}

// A record whose every field differs from a fresh one, so a field the codec leaves alone shows.
Object previousObject()
{
    // Every flag is true and every number lies between 91 and 104, so each one differs from a
    // freshly made Object.
    Object o;
    o.Active = true;
    o.Name = QStringLiteral("old name");
    o.Font = 91;
    o.Prompt = true;
    o.Locked = true;
    o.Layer = 92;
    o.Text = QStringLiteral("old text");
    o.Decimals = 93;
    o.Count = 94;
    o.Direction = true;
    o.Leadin = true;
    o.Max = 95;
    o.Min = 96;
    o.Step = 97;
    o.Repeat = 98;
    o.Format = QStringLiteral("old format");
    o.Offset = 99;
    o.HourOffset = 100;
    o.Barcode = true;
    o.Contents = QStringLiteral("old contents");
    o.ObjType = 101;
    o.ObjNr = 102;
    o.Symbology = 103;
    o.Module = 104;
    return o;
}

Parms previousParms()
{
    Parms p;
    p.StartDelay = 81;
    p.Edge = true;
    p.Direction = true;
    p.UpsideDown = 82;
    p.OtherSide = 83;
    p.SpitDelay = 84;
    p.SpitLength = 85;
    p.Tickle = true;
    p.RepeatNumber = 86;
    p.RepeatDistance = 87;
    p.Endless = true;
    p.FireMode = 88;
    p.Position = 89;
    p.Quadrature = true;
    p.Velocity = 90;
    return p;
}

// An object reply starts with these keys; withCommon gives the fields they decode to.
const KeyValues CommonKeys{
    {"active", "1"}, {"name", "Lot"}, {"font", "3"}, {"prompt", "0"}, {"lock", "1"}, {"layer", "2"},
};

// The previous record with what CommonKeys carries.
Object withCommon(Object o)
{
    o.Active = true;
    // An "active" of 1 clears Barcode; activeValue shows that only 2 sets it.
    o.Barcode = false;
    o.Name = QStringLiteral("Lot");
    o.Font = 3;
    o.Prompt = false;
    o.Locked = true;
    o.Layer = 2;
    return o;
}

// "upsidedown" carries 4294967295, which does not fit a signed 32-bit field; parmsFromKeys expects
// -1 for it.
const KeyValues ParmsKeys{
    {"startdelay", "1250"}, {"startedge", "1"}, {"direction", "0"}, {"upsidedown", "4294967295"},
    {"otherside", "-1"}, {"spitdelay", "7"}, {"spitlength", "8"}, {"tickle", "0"}, {"repeatnr", "3"},
    {"repeatdis", "500"}, {"endless", "0"}, {"firemode", "1"}, {"position", "2500"}, {"qudrature", "1"},
    {"velocity", "30"},
};

Parms parmsFromKeys()
{
    Parms p;
    p.StartDelay = 1250;
    p.Edge = true;
    p.Direction = false;
    // 4294967295 is 0xFFFFFFFF, and its low 32 bits read as signed give -1, as the "low 32 bits"
    // rows also show.
    p.UpsideDown = -1;
    p.OtherSide = -1;
    p.SpitDelay = 7;
    p.SpitLength = 8;
    p.Tickle = false;
    p.RepeatNumber = 3;
    p.RepeatDistance = 500;
    p.Endless = false;
    p.FireMode = 1;
    p.Position = 2500;
    p.Quadrature = true;
    p.Velocity = 30;
    return p;
}

// Answers each of `messages` with its own result code, counting up from `firstCode`, which
// the link must not examine; returns the code of the last answer.
int answerEach(ScriptedPeer &peer, const QByteArrayList &messages, int firstCode)
{
    // Example: with firstCode -1 and three messages the replies are RES:-1#, RES:0# and RES:1#,
    // and the function returns 1.
    int code = firstCode;
    for (const QByteArray &m : messages)
        peer.expect(m).send("RES:" + QByteArray::number(code++) + '#');
    peer.idle(100);
    return code - 1;
}

KeyValues replaced(KeyValues pairs, const QByteArray &key, const QByteArray &value)
{
    // Every pair with the key is changed; when the key is absent the list comes back unchanged.
    for (auto &pair : pairs) {
        if (pair.first == key)
            pair.second = value;
    }
    return pairs;
}

KeyValues without(KeyValues pairs, const QByteArray &key)
{
    // Removes every pair with the key, not only the first one.
    pairs.removeIf([&key](const auto &pair) { return pair.first == key; });
    return pairs;
}

} // namespace

class TestCodecs : public QObject
{
    Q_OBJECT

private:
    // A link logged in to `peer`, whose script must begin with the login.
    void open(ZT &link, ScriptedPeer &peer)
    {
        // reporter is a member shared by every case and data row, so reports left by an earlier
        // row must be cleared.
        reporter.reports.clear();
        reporter.install(link);
        TestSupport::useShortTimeouts(link);
        peer.start();
        // A QCOMPARE failure here returns only from open, so each caller goes on and fails on the
        // peer's checks.
        QCOMPARE(TestSupport::connectTcp(link, peer), Devices::Protocol::LoginAccepted);
    }

    TestSupport::RecordingReporter reporter;

private slots:
    void objectKinds()
    {
        // Each kind must round-trip through its number; -1 and 6 lie just outside the six kinds.
        QCOMPARE(Devices::AllObjectKinds.size(), size_t(6));
        QStringList names;
        for (const Devices::ObjectKind kind : Devices::AllObjectKinds) {
            QVERIFY(Devices::isObjectKind(Devices::kindNumber(kind)));
            QCOMPARE(Devices::objectKindFrom(Devices::kindNumber(kind)), kind);
            names << Devices::objectKindName(kind);
        }
        QCOMPARE(names, QStringList({"text", "counter", "time", "date", "barcode", "logo"}));
        QCOMPARE(Devices::kindNumber(Devices::ObjectKind::Barcode), 4);
        QVERIFY(!Devices::isObjectKind(-1));
        QVERIFY(!Devices::isObjectKind(6));
        QVERIFY(!Devices::objectKindFrom(6).has_value());
    }

    void getObjectData_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("obj");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Object>("expected");

        const Object before = previousObject();
        {
            // The common keys are decoded for every kind; only the fields specific to the kind are
            // set after this.
            Object e = withCommon(before);
            e.Text = QStringLiteral("Best before");
            QTest::newRow("text") << 0 << 4 << QByteArray("REQ:object data;0;4#")
                                  << reply(CommonKeys + KeyValues{{"text", "Best before"}}) << e;
        }
        {
            Object e = withCommon(before);
            // An empty "text" value is expected to decode to a null QString.
            e.Text = QString();
            QTest::newRow("text, empty") << 0 << 1 << QByteArray("REQ:object data;0;1#")
                                         << reply(CommonKeys + KeyValues{{"text", ""}}) << e;
        }
        {
            Object e = withCommon(before);
            e.Text = QStringLiteral("A;B:C");
            // ';' and ':' inside a value do not split it, because only '#' ends a data message.
            QTest::newRow("text with ; and :") << 0 << 2 << QByteArray("REQ:object data;0;2#")
                                               << reply(CommonKeys + KeyValues{{"text", "A;B:C"}}) << e;
        }
        {
            Object e = withCommon(before);
            e.Decimals = 5;
            e.Count = 120;
            e.Direction = true;
            e.Leadin = false;
            e.Max = 99999;
            e.Min = 0;
            e.Step = -2;
            e.Repeat = 1;
            QTest::newRow("counter") << 1 << 3 << QByteArray("REQ:object data;1;3#")
                                     << reply(CommonKeys + KeyValues{{"decimals", "5"}, {"counter", "120"},
                                                                     {"direction", "1"}, {"leadin", "0"},
                                                                     {"maxcount", "99999"}, {"mincount", "0"},
                                                                     {"countstep", "-2"}, {"repeats", "1"}})
                                     << e;
        }
        {
            Object e = withCommon(before);
            e.Format = QStringLiteral("HH:MM;SS");
            e.Offset = -30;
            QTest::newRow("time, format with : and ;")
                << 2 << 1 << QByteArray("REQ:object data;2;1#")
                << reply(CommonKeys + KeyValues{{"format", "HH:MM;SS"}, {"minoffset", "-30"}}) << e;
        }
        {
            Object e = withCommon(before);
            e.Format = QStringLiteral("DD.MM.YY");
            e.Offset = 14;
            e.HourOffset = 6;
            QTest::newRow("date") << 3 << 7 << QByteArray("REQ:object data;3;7#")
                                  << reply(CommonKeys + KeyValues{{"format", "DD.MM.YY"}, {"dayoffset", "14"},
                                                                  {"houroffset", "6"}})
                                  << e;
        }
        {
            Object e = withCommon(before);
            e.Contents = QStringLiteral("counter 3");
            e.ObjType = 1;
            e.ObjNr = 3;
            e.Symbology = 8;
            e.Module = 2;
            QTest::newRow("barcode") << 4 << 0 << QByteArray("REQ:object data;4;0#")
                                     << reply(CommonKeys + KeyValues{{"content", "counter 3"}, {"objtype", "1"},
                                                                     {"objnr", "3"}, {"symbology", "8"},
                                                                     {"modul", "2"}})
                                     << e;
        }
        {
            // Keys the codec does not know are skipped; a logo reads the common keys only.
            Object e = withCommon(before);
            // Kind 5 decodes the common keys only, so "text" and "width" leave Text at "old text".
            QTest::newRow("logo") << 5 << 2 << QByteArray("REQ:object data;5;2#")
                                  << reply(CommonKeys + KeyValues{{"text", "not mine"}, {"width", "40"}}) << e;
        }
        {
            Object e = withCommon(before);
            // Kind 9 is not an object kind, yet its common keys are still decoded.
            QTest::newRow("unknown kind") << 9 << 1 << QByteArray("REQ:object data;9;1#")
                                          << reply(CommonKeys + KeyValues{{"text", "not mine"}}) << e;
        }
        {
            // The keys are searched in reply order: a key inside an earlier value is not taken.
            Object e = withCommon(before);
            // The "lock:1" inside the name's value must not be taken as the lock key: the real
            // "lock" key that follows gives 0, so Locked is false.
            e.Name = QStringLiteral("lock:1;layer:7");
            e.Locked = false;
            e.Text = QStringLiteral("x");
            QTest::newRow("key text inside an earlier value")
                << 0 << 5 << QByteArray("REQ:object data;0;5#")
                << reply(replaced(replaced(CommonKeys, "name", "lock:1;layer:7"), "lock", "0")
                         + KeyValues{{"text", "x"}})
                << e;
        }
    }

    void getObjectData()
    {
        QFETCH(int, type);
        QFETCH(int, obj);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(Object, expected);

        ZT link;
        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer).expect(request).send(answer);
        open(link, peer);

        const std::optional<Object> read = readObject(link, type, obj, previousObject());

        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        // The link sent nothing but the login and the one request.
        QCOMPARE(peer.received(), Login + request);
        QVERIFY(read);
        // describe turns every field into text, so the comparison shows which field differs.
        QCOMPARE(describe(*read), describe(expected));
        // A successful read reports nothing to the operator.
        QCOMPARE(reporter.texts(), QStringList());
    }

    void activeValue_data()
    {
        QTest::addColumn<QByteArray>("active");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("expectActive");
        QTest::addColumn<bool>("expectBarcode");

        // Across these rows Active is set for any nonzero value, and Barcode only for 2.
        QTest::newRow("0") << QByteArray("0") << true << false << false;
        QTest::newRow("1") << QByteArray("1") << false << true << false;
        QTest::newRow("2") << QByteArray("2") << false << true << true;
        QTest::newRow("3") << QByteArray("3") << true << true << false;
        QTest::newRow("largest unsigned") << QByteArray("4294967295") << true << true << false;
        // Not an unsigned number: both flags keep what they held.
        QTest::newRow("negative keeps") << QByteArray("-1") << true << true << true;
        // 4294967296 is 2^32, one past the largest unsigned 32-bit value, so both flags keep
        // false.
        QTest::newRow("too large keeps") << QByteArray("4294967296") << false << false << false;
        QTest::newRow("letters keep") << QByteArray("yes") << true << true << true;
    }

    void activeValue()
    {
        QFETCH(QByteArray, active);
        QFETCH(bool, previous);
        QFETCH(bool, expectActive);
        QFETCH(bool, expectBarcode);

        ZT link;
        // Both flags start at previous, so the rows that keep their flags show that value.
        Object base;
        base.Active = previous;
        base.Barcode = previous;
        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer)
            .expect(QByteArray("REQ:object data;5;1#"))
            .send(reply(replaced(CommonKeys, "active", active)));
        open(link, peer);

        // Kind 5 needs only the common keys, so nothing but "active" can vary.
        const std::optional<Object> read = readObject(link, 5, 1, base);

        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        QVERIFY(read);
        QCOMPARE(read->Active, expectActive);
        QCOMPARE(read->Barcode, expectBarcode);
        // A bad "active" affects only its own flags, so the keys after it are still decoded.
        QCOMPARE(read->Name, QStringLiteral("Lot"));
    }

    // Replies the controller should never send: the fields they cannot fill keep their values.
    void getObjectDataMended_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Object>("expected");

        const KeyValues counterKeys = CommonKeys
            + KeyValues{{"decimals", "5"}, {"counter", "120"}, {"direction", "1"}, {"leadin", "1"},
                        {"maxcount", "999"}, {"mincount", "1"}, {"countstep", "1"}, {"repeats", "2"}};
        // full is what counterKeys decode to over the previous record; each row below puts back
        // the fields its reply cannot fill.
        Object full = withCommon(previousObject());
        full.Decimals = 5;
        full.Count = 120;
        full.Direction = true;
        full.Leadin = true;
        full.Max = 999;
        full.Min = 1;
        full.Step = 1;
        full.Repeat = 2;
        const Object before = previousObject();

        QTest::newRow("all keys") << reply(counterKeys) << full;
        {
            Object e = full;
            e.Font = before.Font;
            // Font keeps 91 from previousObject.
            QTest::newRow("missing common key") << reply(without(counterKeys, "font")) << e;
        }
        {
            Object e = full;
            e.Active = before.Active;
            e.Barcode = before.Barcode;
            // Active and Barcode both come from the one "active" key, so both keep true.
            QTest::newRow("missing first key") << reply(without(counterKeys, "active")) << e;
        }
        {
            Object e = full;
            e.Repeat = before.Repeat;
            QTest::newRow("missing last key") << reply(without(counterKeys, "repeats")) << e;
        }
        {
            Object e = full;
            e.Count = before.Count;
            e.Max = before.Max;
            QTest::newRow("two missing keys") << reply(without(without(counterKeys, "counter"), "maxcount")) << e;
        }
        {
            Object e = full;
            e.Count = before.Count;
            // "12a" is refused as a whole and not read as 12.
            QTest::newRow("not a number") << reply(replaced(counterKeys, "counter", "12a")) << e;
        }
        {
            Object e = full;
            e.Count = before.Count;
            QTest::newRow("empty number") << reply(replaced(counterKeys, "counter", "")) << e;
        }
        {
            Object e = full;
            e.Max = before.Max;
            e.Min = before.Min;
            // 2147483648 is INT_MAX + 1 and -2147483649 is INT_MIN - 1, so neither fits and both
            // fields keep their values.
            QTest::newRow("does not fit 32 bits")
                << reply(replaced(replaced(counterKeys, "maxcount", "2147483648"), "mincount", "-2147483649")) << e;
        }
        {
            Object e = full;
            // The exact 32-bit limits are accepted.
            e.Max = 2147483647;
            e.Min = -2147483648;
            QTest::newRow("32-bit limits")
                << reply(replaced(replaced(counterKeys, "maxcount", "2147483647"), "mincount", "-2147483648")) << e;
        }
        {
            Object e = full;
            e.Direction = before.Direction;
            // A flag needs a number; "up" leaves Direction at true.
            QTest::newRow("flag not a number") << reply(replaced(counterKeys, "direction", "up")) << e;
        }
        {
            // "layer" before "active", "repeats" before "decimals": every field is still filled.
            KeyValues shuffled = without(without(counterKeys, "layer"), "repeats");
            // Trace: without "layer" and "repeats", "decimals" sits at index 5; prepending "layer"
            // moves it to 6, so "repeats" goes in just before "decimals".
            shuffled.prepend({"layer", "2"});
            shuffled.insert(6, {"repeats", "2"});
            QTest::newRow("keys out of order") << reply(shuffled) << full;
        }
        {
            // Every key appears once but in reverse order, and all fields are still filled.
            KeyValues reversed(counterKeys.rbegin(), counterKeys.rend());
            QTest::newRow("keys reversed") << reply(reversed) << full;
        }
        {
            Object e = before;
            // A reply that is only a result still succeeds, and every field keeps its previous
            // value.
            QTest::newRow("no data at all") << QByteArray("RES:0#") << e;
        }
        {
            // A key with no separator and no value before the result: nothing past the reply is read.
            Object e = full;
            e.Repeat = before.Repeat;
            QTest::newRow("key without value at the end")
                << QByteArray(reply(without(counterKeys, "repeats")).chopped(6) + "repeats#RES:0#") << e;
        }
    }

    void getObjectDataMended()
    {
        QFETCH(QByteArray, answer);
        QFETCH(Object, expected);

        ZT link;
        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer).expect(QByteArray("REQ:object data;1;3#")).send(answer);
        open(link, peer);

        const std::optional<Object> read = readObject(link, 1, 3, previousObject());

        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        QVERIFY(read);
        QCOMPARE(describe(*read), describe(expected));
    }

    void getObjectDataFailed_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("closes");

        // Result code 3 makes the read fail even though the data messages came before it.
        QTest::newRow("error code") << reply(CommonKeys + KeyValues{{"text", "new"}}, 3) << false;
        QTest::newRow("error code alone") << QByteArray("RES:12#") << false;
        // The reply stops in the middle of a data message and has no result; the peer then closes
        // the connection.
        QTest::newRow("connection closed") << QByteArray("active:0#name:half") << true;
    }

    void getObjectDataFailed()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, closes);

        ZT link;
        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer).expect(QByteArray("REQ:object data;0;4#")).send(answer);
        // The close is queued in the script after the answer is sent.
        if (closes)
            peer.close();
        open(link, peer);

        const std::optional<Object> read = readObject(link, 0, 4, previousObject());

        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        QVERIFY(!read);
        // An error code from the controller is not shown; a broken link is, by the link itself.
        QCOMPARE(reporter.reports.isEmpty(), !closes);
    }

    void setObjectData_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("obj");
        QTest::addColumn<Object>("object");
        QTest::addColumn<QByteArrayList>("messages");

        {
            Object o;
            o.Active = true;
            o.Decimals = 5;
            o.Count = 120;
            o.Direction = true;
            o.Leadin = false;
            o.Max = 99999;
            o.Min = 0;
            o.Repeat = 1;
            o.Step = 7; // never sent
            // The messages follow a fixed order: activate, DIG, CUR, DIR, LDN, MAX, MIN, REP; Step
            // appears in none of them.
            QTest::newRow("counter") << 1 << 3 << o
                                     << QByteArrayList{"OBJ:1;3;activate#", "OBJ:1;3;DIG;5#", "OBJ:1;3;CUR;120#",
                                                       "OBJ:1;3;DIR;+#", "OBJ:1;3;LDN;0#", "OBJ:1;3;MAX;99999#",
                                                       "OBJ:1;3;MIN;0#", "OBJ:1;3;REP;1#"};
        }
        {
            Object o;
            o.Active = false;
            o.Decimals = 3;
            o.Count = -5;
            o.Direction = false;
            o.Leadin = true;
            o.Max = 10;
            o.Min = -10;
            o.Repeat = 0;
            QTest::newRow("counter down, blanks, negative")
                << 1 << 8 << o
                << QByteArrayList{"OBJ:1;8;deactivate#", "OBJ:1;8;DIG;3#", "OBJ:1;8;CUR;-5#", "OBJ:1;8;DIR;-#",
                                  "OBJ:1;8;LDN;1#", "OBJ:1;8;MAX;10#", "OBJ:1;8;MIN;-10#", "OBJ:1;8;REP;0#"};
        }
        {
            Object o;
            o.Active = true;
            o.Text = QString();
            // An empty text is still sent, as "TEX;" followed directly by '#'.
            QTest::newRow("text, empty") << 0 << 4 << o << QByteArrayList{"OBJ:0;4;activate#", "OBJ:0;4;TEX;#"};
        }
        {
            Object o;
            o.Active = true;
            o.Text = QStringLiteral("LOT:7;B");
            QTest::newRow("text with : and ;")
                << 0 << 2 << o << QByteArrayList{"OBJ:0;2;activate#", "OBJ:0;2;TEX;LOT:7;B#"};
        }
        {
            Object o;
            o.Active = true;
            o.Barcode = true;
            o.Text = QStringLiteral("12345");
            // A text object with Barcode set sends only its text, not "activate".
            QTest::newRow("text as barcode content") << 0 << 6 << o << QByteArrayList{"OBJ:0;6;TEX;12345#"};
        }
        {
            Object o;
            o.Active = true;
            o.Format = QStringLiteral("HH:MM");
            o.Offset = -30;
            QTest::newRow("time, negative offset")
                << 2 << 1 << o << QByteArrayList{"OBJ:2;1;activate#", "OBJ:2;1;FOR;HH:MM#", "OBJ:2;1;TIM;-30#"};
        }
        {
            Object o;
            o.Active = false;
            o.Format = QStringLiteral("DD/MM/YY");
            o.Offset = 365;
            o.HourOffset = 4; // never sent
            // A date sends FOR and DAT with Offset; HourOffset is left out.
            QTest::newRow("date")
                << 3 << 2 << o
                << QByteArrayList{"OBJ:3;2;deactivate#", "OBJ:3;2;FOR;DD/MM/YY#", "OBJ:3;2;DAT;365#"};
        }
        {
            Object o;
            o.Active = true;
            o.Symbology = 12;
            o.Contents = QStringLiteral("never sent");
            // A barcode object sends "activate" and TYP with Symbology; its Contents are not sent.
            QTest::newRow("barcode") << 4 << 0 << o << QByteArrayList{"OBJ:4;0;activate#", "OBJ:4;0;TYP;12#"};
        }
        {
            Object o;
            o.Active = true;
            QTest::newRow("logo active") << 5 << 2 << o << QByteArrayList{"OBJ:5;2;activate#"};
        }
        {
            Object o;
            o.Active = false;
            QTest::newRow("logo inactive") << 5 << 2 << o << QByteArrayList{"OBJ:5;2;deactivate#"};
        }
        {
            Object o;
            o.Active = true;
            o.Barcode = true;
            // A logo with Barcode set sends no message at all.
            QTest::newRow("logo as barcode content") << 5 << 2 << o << QByteArrayList{};
        }
        {
            Object o;
            o.Active = true;
            o.Text = QStringLiteral("not sent");
            // An unknown kind sends only the activate message.
            QTest::newRow("unknown kind") << 9 << 1 << o << QByteArrayList{"OBJ:9;1;activate#"};
        }
    }

    void setObjectData()
    {
        QFETCH(int, type);
        QFETCH(int, obj);
        QFETCH(Object, object);
        QFETCH(QByteArrayList, messages);

        ZT link;
        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer);
        // Replies are not examined: an error code, -1 among them, does not stop the messages after it.
        const int lastCode = answerEach(peer, messages, -1);
        open(link, peer);

        writeObject(link, type, obj, object);

        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        // join() with no separator concatenates the messages as the peer receives them.
        QCOMPARE(peer.received(), Login + messages.join());
        if (!messages.isEmpty()) {
            // The reply to the last message was waited for.
            QCOMPARE(link.lastReply().text, QStringLiteral("RES:%1#").arg(lastCode));
        }
        QCOMPARE(reporter.texts(), QStringList());
    }

    // A "#" would end the message early at the controller: nothing of the object is sent.
    void setObjectDataRefusesHash_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("obj");
        QTest::addColumn<Object>("object");
        QTest::addColumn<QString>("expectedText");

        // The refusal text names the field, its kind and its number, followed by this shared tail.
        const QString tail = QStringLiteral(" contains \"#\", which the controller takes as the end of a message. "
                                            "Nothing of the object was written.");
        {
            Object o;
            o.Active = true;
            o.Text = QStringLiteral("A#CMD:P");
            QTest::newRow("text") << 0 << 4 << o << QStringLiteral("The text of text object 4") + tail;
        }
        {
            Object o;
            o.Barcode = true;
            o.Text = QStringLiteral("#");
            // The text is still checked when Barcode is set, because a text object with Barcode
            // set still sends TEX.
            QTest::newRow("barcode content text") << 0 << 1 << o << QStringLiteral("The text of text object 1") + tail;
        }
        {
            Object o;
            o.Format = QStringLiteral("HH#MM");
            QTest::newRow("time format") << 2 << 3 << o << QStringLiteral("The format of time object 3") + tail;
        }
        {
            Object o;
            o.Format = QStringLiteral("DD.MM#");
            QTest::newRow("date format") << 3 << 9 << o << QStringLiteral("The format of date object 9") + tail;
        }
    }

    void setObjectDataRefusesHash()
    {
        QFETCH(int, type);
        QFETCH(int, obj);
        QFETCH(Object, object);
        QFETCH(QString, expectedText);

        ZT link;
        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer).idle(150);
        open(link, peer);

        const QString refused = writeObject(link, type, obj, object);

        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        // Nothing after the login was sent, not even "activate".
        QCOMPARE(peer.received(), Login);
        QCOMPARE(refused, expectedText);
        // The refusal comes back to the caller as text and is not reported through the link.
        QVERIFY(reporter.reports.isEmpty());
    }

    // What a text field carries but where "#" does not reach a sent message is no reason to refuse.
    void setObjectDataIgnoresUnsentHash()
    {
        ZT link;
        Object object;
        object.Active = true;
        object.Name = QStringLiteral("#1");
        object.Text = QStringLiteral("#");          // not sent for a counter
        object.Contents = QStringLiteral("a#b");    // never sent
        ScriptedPeer peer;
        // Kind 4 sends only "activate" and TYP with the default Symbology 0, so neither Name nor
        // Contents reaches a message.
        TestSupport::expectLoginAccepted(peer).expect(QByteArray("OBJ:4;1;activate#")).send("RES:0#")
            .expect(QByteArray("OBJ:4;1;TYP;0#")).send("RES:0#");
        open(link, peer);

        writeObject(link, 4, 1, object);

        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        QCOMPARE(peer.received(), Login + "OBJ:4;1;activate#OBJ:4;1;TYP;0#");
        QVERIFY(reporter.reports.isEmpty());
    }

    // Read then write without change: the "LDN;" digit keeps the sense of "leadin".
    void counterReadBack_data()
    {
        QTest::addColumn<QByteArray>("leadin");
        QTest::addColumn<QByteArray>("ldn");
        QTest::newRow("blanks") << QByteArray("1") << QByteArray("OBJ:1;2;LDN;1#");
        QTest::newRow("zeros") << QByteArray("0") << QByteArray("OBJ:1;2;LDN;0#");
    }

    void counterReadBack()
    {
        QFETCH(QByteArray, leadin);
        QFETCH(QByteArray, ldn);

        // These are the values the reply below carries: "direction" 0 becomes "DIR;-"; "countstep"
        // is read but never written.
        const QByteArrayList writes{"OBJ:1;2;activate#", "OBJ:1;2;DIG;4#", "OBJ:1;2;CUR;17#", "OBJ:1;2;DIR;-#", ldn,
                                    "OBJ:1;2;MAX;9999#", "OBJ:1;2;MIN;1#", "OBJ:1;2;REP;3#"};
        ZT link;
        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer)
            .expect(QByteArray("REQ:object data;1;2#"))
            .send(reply(CommonKeys + KeyValues{{"decimals", "4"}, {"counter", "17"}, {"direction", "0"},
                                               {"leadin", leadin}, {"maxcount", "9999"}, {"mincount", "1"},
                                               {"countstep", "1"}, {"repeats", "3"}}));
        for (const QByteArray &m : writes)
            peer.expect(m).send("RES:0#");
        open(link, peer);

        // The read is called without a previous record; every key is present, so it needs none.
        const std::optional<Object> read = readObject(link, 1, 2);
        QVERIFY(read);
        writeObject(link, 1, 2, *read);

        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        QCOMPARE(peer.received(), Login + "REQ:object data;1;2#" + writes.join());
    }

    void getParmsData_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Parms>("expected");

        const Parms full = parmsFromKeys();
        const Parms before = previousParms();
        QTest::newRow("all keys") << reply(ParmsKeys) << full;
        {
            Parms e = full;
            // 4294967296 is 2^32 and keeps 0 in its low 32 bits; -4294967295 is -(2^32 - 1) and
            // keeps 1.
            e.UpsideDown = 0;
            e.OtherSide = 1;
            QTest::newRow("low 32 bits")
                << reply(replaced(replaced(ParmsKeys, "upsidedown", "4294967296"), "otherside", "-4294967295"))
                << e;
        }
        {
            Parms e = full;
            // 2147483648 is 2^31, so its low 32 bits have only the sign bit set and read as
            // -2147483648.
            e.UpsideDown = -2147483648;
            e.OtherSide = 5;
            QTest::newRow("low 32 bits, sign bit")
                << reply(replaced(replaced(ParmsKeys, "upsidedown", "2147483648"), "otherside", "5")) << e;
        }
        {
            Parms e = full;
            e.UpsideDown = before.UpsideDown;
            // 2^63 does not fit a signed 64-bit number, so UpsideDown keeps 82.
            QTest::newRow("beyond 64 bits keeps")
                << reply(replaced(ParmsKeys, "upsidedown", "9223372036854775808")) << e;
        }
        {
            Parms e = full;
            e.StartDelay = before.StartDelay;
            // A decimal point makes the value malformed, so StartDelay keeps 81.
            QTest::newRow("malformed value keeps") << reply(replaced(ParmsKeys, "startdelay", "12.50")) << e;
        }
        {
            Parms e = full;
            e.Velocity = before.Velocity;
            // Velocity, unlike the two fields cut to their low 32 bits, must fit a signed 32-bit
            // number, so it keeps 90.
            QTest::newRow("too large keeps") << reply(replaced(ParmsKeys, "velocity", "2147483648")) << e;
        }
        {
            Parms e = full;
            e.Tickle = before.Tickle;
            QTest::newRow("missing key") << reply(without(ParmsKeys, "tickle")) << e;
        }
        {
            Parms e = full;
            e.StartDelay = before.StartDelay;
            e.Velocity = before.Velocity;
            QTest::newRow("first and last missing")
                << reply(without(without(ParmsKeys, "startdelay"), "velocity")) << e;
        }
        {
            KeyValues moved = without(ParmsKeys, "velocity");
            moved.prepend({"velocity", "30"});
            // "velocity" is moved to the front, and every field is still filled.
            QTest::newRow("keys out of order") << reply(moved) << full;
        }
        {
            Parms e = full;
            e.Position = -25;
            e.StartDelay = -5;
            QTest::newRow("negative values")
                << reply(replaced(replaced(ParmsKeys, "position", "-25"), "startdelay", "-5")) << e;
        }
    }

    void getParmsData()
    {
        QFETCH(QByteArray, answer);
        QFETCH(Parms, expected);

        ZT link;
        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer).expect(QByteArray("REQ:parameters#")).send(answer);
        open(link, peer);

        const std::optional<Parms> read = readParms(link, previousParms());

        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        QCOMPARE(peer.received(), Login + "REQ:parameters#");
        QVERIFY(read);
        QCOMPARE(describe(*read), describe(expected));
    }

    void getParmsDataFailed()
    {
        ZT link;
        ScriptedPeer peer;
        // Result code 4 fails the read even though every key was sent, and nothing is reported.
        TestSupport::expectLoginAccepted(peer).expect(QByteArray("REQ:parameters#")).send(reply(ParmsKeys, 4));
        open(link, peer);

        const std::optional<Parms> read = readParms(link, previousParms());

        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        QVERIFY(!read);
        QVERIFY(reporter.reports.isEmpty());
    }

    void setParmsData_data()
    {
        QTest::addColumn<Parms>("parms");
        QTest::addColumn<QByteArrayList>("messages");

        {
            Parms p;
            p.StartDelay = 1250;
            p.Edge = true;
            p.Endless = false;
            p.FireMode = 0;
            p.Position = 2500;
            p.Velocity = 30;
            p.Direction = true; // never sent
            // Edge true gives "edge;+", Endless false gives "endless;-", FireMode 0 gives
            // "mode;vel", and Position goes out as "encoder"; Direction is left out.
            QTest::newRow("example") << p
                                     << QByteArrayList{"PAR:start;1250#", "PAR:edge;+#", "PAR:endless;-#",
                                                       "PAR:mode;vel#", "PAR:encoder;2500#", "PAR:velocity;30#"};
        }
        {
            Parms p = previousParms();
            p.StartDelay = -5;
            p.Edge = false;
            p.Endless = true;
            p.FireMode = 2;
            p.Position = 0;
            p.Velocity = -1;
            QTest::newRow("position mode, negative")
                << p
                << QByteArrayList{"PAR:start;-5#", "PAR:edge;-#", "PAR:endless;+#", "PAR:mode;pos#",
                                  "PAR:encoder;0#", "PAR:velocity;-1#"};
        }
        {
            Parms p;
            p.FireMode = -1;
            // Of the modes shown, only 0 gives "vel"; 2 and -1 both give "pos".
            QTest::newRow("defaults, mode -1")
                << p
                << QByteArrayList{"PAR:start;0#", "PAR:edge;-#", "PAR:endless;-#", "PAR:mode;pos#",
                                  "PAR:encoder;0#", "PAR:velocity;0#"};
        }
    }

    void setParmsData()
    {
        QFETCH(Parms, parms);
        QFETCH(QByteArrayList, messages);

        ZT link;
        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer);
        const int lastCode = answerEach(peer, messages, -1);
        open(link, peer);

        writeParms(link, parms);

        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        QCOMPARE(peer.received(), Login + messages.join());
        // The reply to the last message was waited for.
        QCOMPARE(link.lastReply().text, QStringLiteral("RES:%1#").arg(lastCode));
        QVERIFY(reporter.reports.isEmpty());
    }

    // A link that brings no reply at all ends the run of set messages: the operator is told
    // once, and nothing more is sent into a connection that is gone.
    void setDataStopsWithoutReply_data()
    {
        QTest::addColumn<bool>("parameters");
        QTest::addColumn<QByteArray>("first");
        QTest::newRow("object") << false << QByteArray("OBJ:1;3;activate#");
        QTest::newRow("parameters") << true << QByteArray("PAR:start;0#");
    }

    void setDataStopsWithoutReply()
    {
        QFETCH(bool, parameters);
        QFETCH(QByteArray, first);

        ZT link;
        Object object;
        object.Active = true;
        ScriptedPeer peer;
        // The peer closes the connection after the first message and never replies.
        TestSupport::expectLoginAccepted(peer).expect(first).close();
        open(link, peer);

        if (parameters)
            writeParms(link, {});
        else
            writeObject(link, 1, 3, object);

        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        // Only the first message was sent, so the run stopped at the first missing reply.
        QCOMPARE(peer.received(), Login + first);
        // The lost link is reported exactly once for the whole run.
        QCOMPARE(reporter.reports.size(), 1);
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestCodecs>(argc, argv);
}

#include "test_codecs.moc"
