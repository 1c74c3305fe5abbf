// ztctl: the controller from the command line and from scripts, on the window's link.
#include "cli/commands.h"
#include "cli/invocation.h"
#include "cli/command_run.h"
#include "devices/change_journal.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // A reader of the output that goes away (`ztctl watch | head -1`) must not kill the
    // tool before it has logged out; the failed write ends the command instead.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ztctl"));

    const Ztctl::Parsed parsed = Ztctl::parseCommandLine(QCoreApplication::arguments());
    if (!parsed.run)
        return parsed.exitCode;
    int nameWords = 0;
    const Ztctl::Command *command = Ztctl::findCommand(parsed.run->command.split(u' '), nameWords);
    // Every session of the run writes its changes to the one trail.
    if (!parsed.run->auditLog.isEmpty())
        Devices::ChangeJournal::setDefault(
            std::make_shared<Devices::ChangeJournal>(QCoreApplication::applicationName(), parsed.run->auditLog));
    Ztctl::CommandRun run(*parsed.run);
    const int code = command->run(run);
    run.close();
    return code;
}
