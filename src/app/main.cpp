// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/signal_close.h"
#include "app/start_up.h"
#include "common/memory_allocator.h"
#include "common/open_files.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[]) {
    // Answered before the toolkit starts, so that --help, --version and mistakes need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    vellumark::CommandLine command = vellumark::parse_command_line(arguments);
    using Action = vellumark::CommandLine::Action;
    if (command.action != Action::Run && !command.toolkit_options) {
        return vellumark::answer_command_line(command);
    }

    vellumark::tune_memory_allocator();
    // A merge of a few thousand PDFs needs as many files open as the system allows.
    vellumark::raise_open_file_limit();
    QApplication app(argc, argv);
    if (command.toolkit_options) {
        command = vellumark::parse_command_line(QCoreApplication::arguments());
        if (command.action != Action::Run) return vellumark::answer_command_line(command);
    }

    const std::unique_ptr<vellumark::PDFEditorApp> window =
        vellumark::start_up(vellumark::SPLASH_MESSAGE_PAUSE);
    // Once the event loop runs, so that the window is up when the import shows its progress.
    if (!command.file.isEmpty()) {
        QTimer::singleShot(0, window.get(),
                           [app = window.get(), file = command.file] { app->open_pdf_file(file); });
    }

    vellumark::close_windows_on_termination_signals();
    return QApplication::exec();
}
