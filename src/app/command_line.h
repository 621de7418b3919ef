// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vellumark {

// What the program's arguments ask for.
struct CommandLine {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    // Run: the PDF to load once the window is up, as an absolute path; empty for none.
    QString file;
    // Usage: what is wrong with the arguments, one sentence.
    QString problem;
    // Usage only because of options named like the toolkit's own (-platform, -style), which
    // QApplication takes out of the arguments together with their values: read them again then.
    bool toolkit_options = false;
};

// Reads `arguments`, the program's name first: --help (-h), --version (-v) and at most one file.
CommandLine parse_command_line(const QStringList& arguments);

// Prints the answer to Help, Version or Usage and returns the exit status: 0, or 2 for Usage,
// whose one line goes to standard error.
int answer_command_line(const CommandLine& command);

}  // namespace vellumark
