// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace vellumark {

namespace {

// Turns the program's arguments into a CommandLine and answers those that need no window. Parsing
// prints nothing: it returns an action, with the problem's text for a usage error or the file to
// load. Answering then writes help and version to stdout with exit code 0, and usage errors to
// stderr with 2. For Run it prints nothing and returns 0, so callers must look at the action, not
// the code.
const QString USAGE = QStringLiteral("Usage: vellumark [--help] [--version] [FILE.pdf]");

// Built from USAGE during static initialisation, which runs in order of definition within a source
// file, so USAGE must stay above it.
const QString HELP =
    USAGE +
    QStringLiteral(
        "\n"
        "Edit the text of PDF files, convert, merge, split and protect them.\n"
        "\n"
        "  FILE.pdf       load this PDF into the editor once the window is up\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n"
        "\n"
        "The options of the Qt toolkit, such as -platform and -style, are taken as well.\n");

// The options that QGuiApplication, QApplication and the X11 platform take for themselves.
const QStringList TOOLKIT_OPTIONS = {
    QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"), QStringLiteral("plugin"),
    QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowicon"),   QStringLiteral("qwindowtitle"),
    QStringLiteral("reverse"),       QStringLiteral("session"),
    QStringLiteral("nograb"),        QStringLiteral("dograb"),
    QStringLiteral("style"),         QStringLiteral("stylesheet"),
    QStringLiteral("widgetcount"),   QStringLiteral("display"),
    QStringLiteral("geometry"),      QStringLiteral("title"),
    QStringLiteral("icon"),          QStringLiteral("name"),
};

}  // namespace

CommandLine parse_command_line(const QStringList& arguments) {
    QCommandLineParser parser;
    // The toolkit's options are single words behind one dash (-platform), never letter groups.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);

    CommandLine command;
    const auto usage = [&command](const QString& problem) {
        command.action = CommandLine::Action::Usage;
        command.problem = problem;
        return command;
    };
    if (!parser.parse(arguments)) {
        QStringList unknown = parser.unknownOptionNames();
        // Taken before the toolkit's names are removed, because an empty list afterwards could
        // also mean another parse error, such as a value given to --help. The flag ends up true
        // only when every unknown name is the toolkit's: -platform alone sets it, while -platform
        // with --foo clears it and reports just foo.
        command.toolkit_options = !unknown.isEmpty();
        unknown.removeIf([](const QString& name) { return TOOLKIT_OPTIONS.contains(name); });
        command.toolkit_options = command.toolkit_options && unknown.isEmpty();
        if (unknown.isEmpty()) return usage(parser.errorText());
        if (unknown.size() == 1)
            return usage(QStringLiteral("Unknown option '%1'.").arg(unknown[0]));
        return usage(
            QStringLiteral("Unknown options: %1.").arg(unknown.join(QStringLiteral(", "))));
    }
    // Help wins over version, and both come before the file checks, so --help with two files still
    // shows the help.
    if (parser.isSet(help)) {
        command.action = CommandLine::Action::Help;
        return command;
    }
    if (parser.isSet(version)) {
        command.action = CommandLine::Action::Version;
        return command;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) return usage(QStringLiteral("Only one file can be opened."));
    if (files.size() == 1) {
        if (files.first().isEmpty()) return usage(QStringLiteral("The file name is empty."));
        // Made absolute against the current folder, so a later change of folder does not matter;
        // whether the file exists is not checked here.
        command.file = QFileInfo(files.first()).absoluteFilePath();
    }
    return command;
}

int answer_command_line(const CommandLine& command) {
    switch (command.action) {
        case CommandLine::Action::Help:
            std::fputs(qUtf8Printable(HELP), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::fputs("vellumark " VELLUMARK_VERSION "\n", stdout);
            return 0;
        case CommandLine::Action::Usage:
            // Both values go into one arg call, so a %2 typed within an option name is printed as
            // it stands, not replaced by the usage line.
            std::fputs(
                qUtf8Printable(QStringLiteral("vellumark: %1 %2\n").arg(command.problem, USAGE)),
                stderr);
            return 2;
        case CommandLine::Action::Run:
            break;
    }
    return 0;
}

}  // namespace vellumark
