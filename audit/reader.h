#pragma once

// Reading a trail's entries as they stand, filtered, from its start to its end in large blocks.
// It checks nothing: verify() does.
#include "audit/line_source.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace Audit {

struct Filter {
    QDateTime since;    // entries at or after this moment; none when not valid
    // Entries whose "controller" has this "name" or "address", or is this text (a serial
    // device); all when empty.
    QString controller;
};

class Reader
{
public:
    struct Entry {
        qint64 line = 0;    // its line in the file, from 1
        QJsonObject fields; // all its keys
        QByteArray text;    // the line as it stands, without its '\n'
    };

    explicit Reader(const QString &path, Filter filter = {});
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // The next entry that passes the filter; none at the end of the file, or when the file
    // cannot be read (error() says so then).
    std::optional<Entry> next();

    // Lines passed over because they are no entries (not JSON, cut short).
    qint64 skipped() const { return m_skipped; }
    QString error() const { return m_error; }

private:
    bool passes(const QJsonObject &fields, bool timeChecked) const;

    QFile m_file;
    std::optional<LineSource> m_source;
    Filter m_filter;
    QByteArray m_controllerText; // the controller as a JSON string, quotes included
    QByteArray m_sinceText;      // `since` as entries write their time
    qint64 m_skipped = 0;
    QString m_error;
};

} // namespace Audit
