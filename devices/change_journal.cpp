/*
 * Keeps one default ChangeJournal per process, made lazily under a mutex unless setDefault puts
 * another in its place. append merges the common keys and the source's user and reason into each
 * entry, and writes it to the trail. It then records the last successful append under the
 * journal's own lock, for lastAppended.
 */
#include "devices/change_journal.h"

#include <QCoreApplication>

namespace Devices {

namespace {

std::mutex defaultLock;
std::shared_ptr<ChangeJournal> &defaultSlot()
{
    // This is a function-local static, built on first use. defaultLock guards both reading and
    // replacing it.
    static std::shared_ptr<ChangeJournal> journal;
    return journal;
}

} // namespace

ChangeJournal::ChangeJournal(QString program, QString path)
    : trail(std::move(path)), common(Audit::commonKeys(program))
{
}

std::shared_ptr<ChangeJournal> ChangeJournal::defaultJournal()
{
    const std::lock_guard hold(defaultLock);
    std::shared_ptr<ChangeJournal> &journal = defaultSlot();
    if (!journal)
        journal = std::make_shared<ChangeJournal>(QCoreApplication::applicationName());
    return journal;
}

void ChangeJournal::setDefault(std::shared_ptr<ChangeJournal> journal)
{
    const std::lock_guard hold(defaultLock);
    defaultSlot() = std::move(journal);
}

Audit::Appended ChangeJournal::append(QJsonObject fields, const ChangeSource &source,
                                      Audit::Trail::Durability durability) const
{
    for (auto it = common.begin(); it != common.end(); ++it)
        fields.insert(it.key(), it.value());
    if (!source.user.isEmpty())
        fields.insert(QLatin1String("user"), source.user);
    // "reason" is always written, as null when the source gives none.
    fields.insert(QLatin1String("reason"), source.reason.isEmpty() ? QJsonValue() : QJsonValue(source.reason));
    Audit::Appended appended = trail.append(fields, durability);
    // Only a successful append replaces `last`; a failed one keeps the earlier value.
    if (appended) {
        const std::lock_guard hold(lock);
        last = appended;
    }
    return appended;
}

std::optional<Audit::Appended> ChangeJournal::lastAppended() const
{
    const std::lock_guard hold(lock);
    return last;
}

} // namespace Devices
