#pragma once

#include "cli/command_run.h"

#include <QString>

#include <vector>

namespace Ztctl {

struct Command {
    const char *name;      // "status", "object set"
    const char *arguments; // as the usage line shows them
    int minArguments;
    int maxArguments;      // -1: no limit
    bool needsController;  // --host or --serial
    const char *summary;   // one line in the tool's help
    QString details;       // the command's own help
    int (*run)(CommandRun &command);
};

const std::vector<Command> &commands();
// The command that `words` begin with ("object" takes "get" or "set" after it), and how
// many words its name takes.
const Command *findCommand(const QStringList &words, int &nameWords);

} // namespace Ztctl
