#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>
#include <variant>

namespace Devices {

// Why an operation with the controller did not do what was asked, as a value: what failed,
// the request it concerned, the controller's code, the bytes that came. Worded by describe();
// the window adds captions and boxes, ztctl a line on stderr.
struct LinkError {
    enum class Kind {
        // The link itself failed: nothing more can be exchanged on it.
        NoAnswer,      // no byte of a reply within the bound
        Incomplete,    // a reply came but never completed within the bound; `received` holds it
        Closed,        // the connection was closed (by the controller, or the port went away)
        TooLong,       // the reply grew past its cap
        NoResultCode,  // a complete reply without a valid result code
        LinkFailed,    // the system reported a failure of the socket or port; `detail`
        UploadStopped, // file data stopped going out; `sent` of `total`, `detail` says why
        Cancelled,     // this program ended the exchange or upload (the operator, a closing window)
        // The controller answered, and said no.
        Refused,       // its result code in `code`; its answer in `received`
        WrongPassword, // the login was refused; `code`
        // Nothing was, or could be, opened.
        ConnectFailed,    // the system's description, or why the address is unusable
        PortNotAvailable, // the serial port cannot be opened
        DeviceDenied,     // the user may not open the serial device; `detail` names the group
        PortSetupFailed,  // a step of setting the port up failed; `detail`: its text
        NoDevice,         // no controller answered on the serial port
        // Nothing was sent: the request cannot be carried as asked.
        Unsendable,  // a value the messages cannot carry; `detail`
        FileProblem, // an upload's file; `detail`
        NoFontFile,  // a print file without its font file beside it
        NotRecorded, // the change could not be written to the audit trail; `detail` names it
    };

    Kind kind = Kind::LinkFailed;
    QString request;     // the request concerned, as it may be shown (a login's password masked)
    int code = 0;        // Refused, WrongPassword
    QByteArray received; // Incomplete: the bytes that came; Refused: the answer
    std::chrono::milliseconds bound{0};
    QString detail;
    qint64 sent = 0;  // UploadStopped
    qint64 total = 0; // UploadStopped
    QString file;     // FileProblem, UploadStopped, NoFontFile: the file as shown

    static LinkError of(Kind kind, QString detail = {})
    {
        LinkError e;
        e.kind = kind;
        e.detail = std::move(detail);
        return e;
    }

    // The link can carry no further exchange: the window lets go of it, a tool gives up.
    bool linkLost() const;
};

// The one wording of an error, in the operator's terms.
QString describe(const LinkError &error);
// The same as one line of a report: a refusal told by its code, with the answer as it came
// only where `withAnswer` (it says more); a print file without its font file with the file
// looked for.
QString describeLine(const LinkError &error, bool withAnswer);

// A value, or why there is none.
template <typename T>
class [[nodiscard]] Outcome
{
public:
    Outcome(T value) : v(std::move(value)) { }
    Outcome(LinkError error) : v(std::move(error)) { }

    bool ok() const { return v.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<0>(v); }
    T &value() { return std::get<0>(v); }
    const T &operator*() const { return value(); }
    const T *operator->() const { return &value(); }
    const LinkError &error() const { return std::get<1>(v); }

private:
    std::variant<T, LinkError> v;
};

template <>
class [[nodiscard]] Outcome<void>
{
public:
    Outcome() = default;
    Outcome(LinkError error) : e(std::move(error)) { }

    bool ok() const { return !e; }
    explicit operator bool() const { return ok(); }
    const LinkError &error() const { return *e; }

private:
    std::optional<LinkError> e;
};

} // namespace Devices

Q_DECLARE_METATYPE(Devices::LinkError)
