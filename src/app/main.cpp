// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"
#include "app/signal_close.h"
#include "app/start_up.h"
#include "common/open_files.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // A merge of a few thousand PDFs needs as many files open as the system allows.
    vellumark::raise_open_file_limit();
    QApplication app(argc, argv);

    const std::unique_ptr<vellumark::PDFEditorApp> window =
        vellumark::start_up(vellumark::SPLASH_MESSAGE_PAUSE);

    vellumark::close_windows_on_termination_signals();
    return QApplication::exec();
}
