#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>

#include "sim/result.h"

namespace ZtSim {

QByteArray resultMessage(int code);

enum ObjectKind : int { Text = 0, Counter = 1, Time = 2, Date = 3, Barcode = 4, Logo = 5 };

struct PrintObject {
    int kind = Text;
    int number = 1;
    QString name;
    // 0 off, 1 on, 2 on and serving as a barcode's contents
    int active = 1;
    int font = 1;
    int prompt = 0;
    int lock = 0;
    int layer = 1;
    QString text;                       // text
    int decimals = 5;                   // counter
    int counter = 0;
    int direction = 1;
    int leadin = 0;
    int maxcount = 99999;
    int mincount = 0;
    int countstep = 1;
    int repeats = 1;
    QString format;                     // time, date
    int offset = 0;                     // minutes (time) or days (date)
    int hourOffset = 0;                 // date
    int objType = Counter;              // barcode: its contents object
    int objNr = 1;
    int symbology = 1;
    int modul = 2;
};

struct PrintFile {
    QString name;
    QList<PrintObject> objects;
};

struct Parameters {
    int startDelay = 1250;      // 1/100 mm
    int startEdge = 1;
    int direction = 1;
    qint64 upsideDown = 0;
    qint64 otherSide = 0;
    int spitDelay = 0;
    int spitLength = 0;
    int tickle = 0;
    int repeatNr = 1;
    int repeatDis = 0;
    int endless = 0;
    int fireMode = 0;           // 0 velocity, 1 position (encoder)
    int position = 2500;        // 1/100000 mm per pulse
    int quadrature = 0;
    int velocity = 30;          // m/min
};

// One controller's state and its answers. Not thread-safe: the simulator guards it.
// Every reply built here is complete: data messages, then the result message.
class Controller
{
public:
    Controller(const QString &name, const QHostAddress &address);

    QString name() const { return deviceName; }
    QHostAddress address() const { return ipAddress; }

    QByteArray statusReply(const QDateTime &now) const;
    QByteArray versionReply() const;
    QByteArray deviceNameReply() const;
    QByteArray dirReply() const;
    QByteArray objectListReply() const;
    QByteArray objectDataReply(const QString &args) const;   // "kind;number"
    QByteArray parametersReply() const;
    // The datagram that answers a ping: at least 14 bytes, the address in bytes 10..13.
    QByteArray pingAnswer(quint16 tcpPort) const;

    int setObject(const QString &args);     // "kind;number;setting"
    int setParameter(const QString &args);  // "key;value"
    int selectFile(const QString &name);

    // Upload: checks "NAME;TYPE;LEN"; on success fills the stored name and length.
    int checkAnnouncement(const QString &args, QString *storedName, qint64 *length) const;
    void store(const QString &storedName, const QByteArray &data);

    void startPrinting() { isPrinting = true; }
    void stopPrinting() { isPrinting = false; }
    void purge() { }
    void advancePrint() { ++count; }

    bool printing() const { return isPrinting; }
    int printCount() const { return count; }
    QString selectedFile() const { return selected; }
    QStringList files() const;
    QByteArray storedFile(const QString &nameDotType) const { return uploads.value(nameDotType.toUpper()); }
    bool hasStoredFile(const QString &nameDotType) const { return uploads.contains(nameDotType.toUpper()); }
    // Bytes of all uploaded files kept, and how many files.
    qint64 storedBytes() const;
    qsizetype storedCount() const { return uploads.size(); }
    const PrintObject *object(int kind, int number) const;
    Parameters parameters() const { return params; }
    // Test seams: replace an object of the selected file (added when it has none of that
    // kind and number) and the parameters as a whole.
    bool putObject(const PrintObject &object);
    // DEMO holds `objects` objects: texts numbered on from its own are added (for benchmarks).
    void growDemo(int objects);
    void setParameters(const Parameters &parameters) { params = parameters; }

    static constexpr qint64 MaxUploadBytes = 16 * 1024 * 1024;
    // Empty files cost little each, but not nothing.
    static constexpr qsizetype MaxStoredFiles = 256;

private:
    PrintFile *selectedPrintFile();
    const PrintFile *selectedPrintFile() const;
    PrintObject *findObject(int kind, int number);

    QString deviceName;
    QHostAddress ipAddress;
    QList<PrintFile> printFiles;
    QMap<QString, QByteArray> uploads;   // "NAME.TYPE" -> data
    QString selected;
    bool isPrinting = false;
    int count = 0;
    Parameters params;
};

// Strict decimal numbers: an optional "-", digits, within range.
bool parseInt(const QString &text, int *value);

} // namespace ZtSim
