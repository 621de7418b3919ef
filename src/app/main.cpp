// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"
#include "app/signal_close.h"
#include "app/splash.h"
#include "common/open_files.h"
#include "common/scratch_folder.h"

#include <QApplication>
#include <QSplashScreen>
#include <QThread>

int main(int argc, char* argv[]) {
    // A merge of a few thousand PDFs needs as many files open as the system allows.
    vellumark::raise_open_file_limit();
    QApplication app(argc, argv);

    std::unique_ptr<QSplashScreen> splash = vellumark::create_splash();
    if (splash) {
        splash->show();
        QApplication::processEvents();
        for (const QString& message : vellumark::splash_messages()) {
            splash->showMessage(QString(7, QLatin1Char('\n')) + message,
                                Qt::AlignBottom | Qt::AlignCenter, QColor(255, 255, 255));
            QApplication::processEvents();
            QThread::msleep(300);
        }
    }

    // Left by windows that ended without closing; the running ones keep theirs.
    vellumark::remove_stale_scratch_folders();
    vellumark::PDFEditorApp window;
    window.show();
    if (splash) splash->finish(&window);

    vellumark::close_windows_on_termination_signals();
    return QApplication::exec();
}
