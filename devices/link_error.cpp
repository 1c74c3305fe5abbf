/*
 * Turns a LinkError into the operator's words and decides whether it ends the link. describe()
 * picks one translated sentence per kind and fills in the request, bound, code, bytes or file that
 * the error carries. describeLine() builds on it for report lines: it drops a refusal's answer
 * unless asked for it, and appends the font file that was looked for. linkLost() splits the kinds
 * into those after which no exchange can follow and all the others.
 */
#include "devices/link_error.h"

#include "devices/print_file_names.h"
#include "devices/protocol.h"
#include "devices/words.h"

#include <QDir>

namespace Devices {

bool LinkError::linkLost() const
{
    // The eight kinds listed are exactly those the enum groups under a failed link; every other
    // kind, such as a refusal or a failed open, gives false.
    switch (kind) {
    case Kind::NoAnswer:
    case Kind::Incomplete:
    case Kind::Closed:
    case Kind::TooLong:
    case Kind::NoResultCode:
    case Kind::LinkFailed:
    case Kind::UploadStopped:
    case Kind::Cancelled:
        return true;
    default:
        return false;
    }
}

QString describe(const LinkError &e)
{
    using Kind = LinkError::Kind;
    switch (e.kind) {
    case Kind::NoAnswer:
        return Words::tr("The controller did not answer \"%1\" within %2 ms.").arg(e.request).arg(e.bound.count());
    case Kind::Incomplete:
        // Bytes that never made a complete reply are no silence: telling them apart points
        // the operator at a controller that answers wrongly rather than at the cable.
        return Words::tr("The controller's reply to \"%1\" could not be read: %2 came within %3 ms "
                         "without completing it.")
            .arg(e.request,
                 e.received.size() == 1 ? Words::tr("1 byte") : Words::tr("%n bytes", nullptr, int(e.received.size())))
            .arg(e.bound.count());
    case Kind::Closed:
        // The link's own text stays as it is in the record and the log; translated here.
        return e.detail.isEmpty() ? Words::tr("The connection to the controller is closed.") : trafficWords(e.detail);
    case Kind::TooLong:
        return Words::tr("The controller's reply to \"%1\" exceeds %2 bytes.")
            .arg(e.request)
            .arg(Protocol::MaxReplyBytes);
    case Kind::NoResultCode:
        return Words::tr("The controller's reply to \"%1\" carries no valid result code.").arg(e.request);
    case Kind::LinkFailed:
        return e.detail.isEmpty() ? Words::tr("The link to the controller failed.") : trafficWords(e.detail);
    case Kind::UploadStopped:
        return Words::tr("Sending \"%1\" stopped after %2 of its %3 bytes: %4")
            .arg(e.file)
            .arg(e.sent)
            .arg(e.total)
            .arg(e.detail);
    case Kind::Cancelled:
        return e.file.isEmpty() ? Words::tr("The exchange with the controller was cancelled.")
                                : Words::tr("Sending \"%1\" was cancelled after %2 of its %3 bytes.")
                                      .arg(e.file)
                                      .arg(e.sent)
                                      .arg(e.total);
    // There are three wordings: an answer whose code is NoReply is quoted without a code, any
    // other answer is quoted with its code (received "ERR#" with code 3 reads "answered "ERR#"
    // (code 3)"), and no answer at all gives the code alone.
    case Kind::Refused:
        // An answer without a result message carries no code of its own.
        if (!e.received.isEmpty() && e.code == Protocol::NoReply)
            return Words::tr("The controller refused \"%1\": it answered \"%2\".")
                .arg(e.request, QString::fromLatin1(e.received));
        if (!e.received.isEmpty())
            return Words::tr("The controller refused \"%1\": it answered \"%2\" (code %3).")
                .arg(e.request, QString::fromLatin1(e.received))
                .arg(e.code);
        return Words::tr("The controller refused \"%1\" with code %2.").arg(e.request).arg(e.code);
    case Kind::WrongPassword:
        return Words::tr("The controller refused the password (code %1).").arg(e.code);
    case Kind::PortNotAvailable:
        return Words::tr("Com port not available");
    case Kind::NoDevice:
        return Words::tr("No device connected to port");
    case Kind::NoFontFile:
        return Words::tr("ZT font file (*.fnt) not found");
    case Kind::NotRecorded:
        return Words::tr("The change was not sent: %1").arg(e.detail);
    // These kinds carry their complete wording in detail already, so it is returned as it stands.
    case Kind::ConnectFailed:
    case Kind::DeviceDenied:
    case Kind::PortSetupFailed:
    case Kind::Unsendable:
    case Kind::FileProblem:
        return e.detail;
    }
    // Every named kind returns inside the switch, so only a value outside the enum's names reaches
    // this line.
    return e.detail;
}

QString describeLine(const LinkError &error, bool withAnswer)
{
    QString text;
    // Clearing received on a copy sends describe() to its code-only wording, and the caller's
    // error keeps its answer.
    if (error.kind == LinkError::Kind::Refused && !withAnswer) {
        LinkError byCode = error;
        byCode.received.clear();
        text = describe(byCode);
    } else {
        text = describe(error);
    }
    // error.file holds native separators, so it is converted to '/' for fontFileFor and back for
    // display; "C:\jobs\a.prn" yields "C:\jobs\a.fnt".
    if (error.kind == LinkError::Kind::NoFontFile)
        text += QStringLiteral(": ") + QDir::toNativeSeparators(fontFileFor(QDir::fromNativeSeparators(error.file)));
    return text;
}

} // namespace Devices
