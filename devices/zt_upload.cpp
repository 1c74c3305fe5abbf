#include "devices/zt.h"

#include "devices/words.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Devices {

using namespace std::chrono;

namespace {

// How a character is named to the operator: invisible ones by their code.
QString shownChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u > 0x20 && u < 0x7f)
        return QStringLiteral("\"%1\"").arg(c);
    return QStringLiteral("U+%1").arg(quint32(u), 4, 16, QLatin1Char('0')).toUpper();
}

// The announcement carries the parts as they stand, so one of the separators would end a
// field or the message early, and anything beyond printable ASCII has no agreed encoding.
QString badCharIn(QStringView part)
{
    for (const QChar c : part) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7e || Protocol::endsField(c))
            return shownChar(c);
    }
    return QString();
}

// The name and type under which a file is announced, or why it cannot be.
bool announcedParts(const QString &fileName, QString &name, QString &type, QString &why)
{
    const qsizetype firstDot = fileName.indexOf(u'.');
    if (firstDot < 0) {
        why = Words::tr("its name has no type (no \".\").");
        return false;
    }
    const qsizetype lastDot = fileName.lastIndexOf(u'.');
    const QStringView namePart = QStringView(fileName).left(firstDot);
    const QStringView typePart = QStringView(fileName).mid(lastDot + 1);
    if (namePart.isEmpty()) {
        why = Words::tr("its name is empty before the first \".\".");
        return false;
    }
    if (typePart.isEmpty()) {
        why = Words::tr("its type after the last \".\" is empty.");
        return false;
    }
    for (const QStringView part : {namePart, typePart}) {
        const QString bad = badCharIn(part);
        if (!bad.isEmpty()) {
            why = Words::tr("its name holds the character %1, which the controller's messages cannot "
                            "carry (printable ASCII only, without \";\", \":\" and \"#\").")
                      .arg(bad);
            return false;
        }
    }
    name = namePart.toString().toUpper();
    type = typePart.toString().toUpper();
    return true;
}

} // namespace

void ZT::setUploadProgress(UploadProgress progress)
{
    uploadProgress = std::move(progress);
}

int ZT::SendFile(const QString &file)
{
    failure = Failure::None;
    const QString shown = QDir::toNativeSeparators(file);
    const auto fileProblem = [&](const QString &text) {
        LinkError e = LinkError::of(LinkError::Kind::FileProblem, text);
        e.file = shown;
        report(std::move(e));
        return Protocol::NoReply;
    };
    auto refuse = [&](const QString &why) {
        return fileProblem(Words::tr("The file \"%1\" cannot be uploaded: %2").arg(shown, why));
    };

    const QFileInfo info(file);
    QString name;
    QString type;
    QString why;
    if (!announcedParts(info.fileName(), name, type, why))
        return refuse(why);
    if (!info.exists())
        return refuse(Words::tr("it does not exist."));
    if (!info.isFile())
        return refuse(Words::tr("it is not a regular file."));
    // Released on every way out of here.
    QFile txfile(file);
    if (!txfile.open(QIODevice::ReadOnly))
        return refuse(txfile.errorString());
    const qint64 length = txfile.size();

    SendMsg(Protocol::uploadAnnouncement(name, type, length));
    const milliseconds bound = replyBound();
    if (failure != Failure::None) {
        report(linkFailure(bound));
        return Protocol::NoReply;
    }

    // The go-ahead needs no result message: the first "#" that ends what has come ends it.
    res.clear();
    QByteArray answer;
    PendingNote goAheadNote(*this, [this] { noteReply(res); });
    // Over TCP the bound covers the whole answer, over serial each byte, as for any reply.
    const QDeadlineTimer answerDeadline = EnetConn ? QDeadlineTimer(bound) : QDeadlineTimer(QDeadlineTimer::Forever);
    while (!answer.contains(Protocol::MessageEnd.toLatin1())) {
        if (!readSome(answer, answerDeadline, bound) || answer.size() > Protocol::MaxReplyBytes) {
            if (failure == Failure::None)
                failure = Failure::TooLong;
            res = QString::fromLatin1(answer);
            report(linkFailure(bound, answer));
            return Protocol::NoReply;
        }
    }
    const qsizetype goAhead = answer.indexOf(Protocol::UploadGoAhead);
    if (goAhead != 0) {
        res = QString::fromLatin1(answer);
        return int(goAhead); // -1 when absent; nothing of the file has gone out
    }
    // A read over TCP may bring the final reply along with the go-ahead (an empty file is
    // answered at once): what follows the go-ahead's "#" is the start of that reply.
    const qsizetype goAheadEnd = answer.indexOf(Protocol::MessageEnd.toLatin1()) + 1;
    QByteArray replyStart = answer.mid(goAheadEnd);
    answer.truncate(goAheadEnd);
    res = QString::fromLatin1(answer);
    goAheadNote.give();

    const qint64 startedKiB = (length + Protocol::FileBlock - 1) / Protocol::FileBlock;
    const milliseconds dataBound = bound + bounds.uploadPerKiB * startedKiB;
    const QDeadlineTimer dataDeadline(dataBound);
    // A block counts as sent once the socket has taken it (writeRaw returns then), so
    // progress follows the line and a large file is never held in memory twice.
    auto progress = [&](qint64 sent) {
        if (uploadProgress)
            uploadProgress(sent, length);
    };

    progress(0);
    qint64 sent = 0;
    // The file data is one entry of the traffic, however its sending ends.
    PendingNote dataNote(*this, [&] { noteFileData(sent, length); });
    for (;;) {
        // Never past the announced length: bytes beyond it would reach the controller as messages.
        const qint64 want = qMin<qint64>(Protocol::FileBlock, length - sent);
        const qint64 got = want > 0 ? txfile.read(FileBuffer.data(), want) : 0;
        if (got < 0)
            return fileProblem(Words::tr("Reading \"%1\" failed after %2 of its %3 bytes had been sent: %4")
                                   .arg(shown).arg(sent).arg(length).arg(txfile.errorString()));
        if (got > 0) {
            if (interrupted()) {
                // Stopped between two blocks: the controller never takes a part for the file.
                failure = Failure::Closed;
                LinkError e = linkFailure(dataBound);
                e.file = shown;
                e.sent = sent;
                e.total = length;
                report(std::move(e));
                return Protocol::NoReply;
            }
            if (!writeRaw(FileBuffer.constData(), got, dataDeadline)) {
                LinkError e = linkFailure(dataBound);
                if (e.kind != LinkError::Kind::Cancelled)
                    e = LinkError::of(LinkError::Kind::UploadStopped);
                e.request = lastRequest;
                e.file = shown;
                e.sent = sent;
                e.total = length;
                e.bound = dataBound;
                e.detail = failure == Failure::Timeout
                    ? Words::tr("the controller took no more data within %1 ms.").arg(dataBound.count())
                    : (failureText.isEmpty() ? Words::tr("the link failed.") : failureText);
                report(std::move(e));
                return Protocol::NoReply;
            }
            sent += got;
            progress(sent);
        }
        if (got < Protocol::FileBlock)
            break;
    }
    if (sent != length)
        return fileProblem(QStringLiteral("\"%1\" became shorter while it was sent: %2 of the %3 announced bytes went out.")
                               .arg(shown).arg(sent).arg(length));

    // The controller answers once it has the whole file, which at 9600 baud takes its time.
    dataNote.give();
    return receive(bound + bounds.uploadPerKiB * startedKiB, false, std::move(replyStart));
}

} // namespace Devices
