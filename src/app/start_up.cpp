// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start_up.h"

#include "app/main_window.h"
#include "app/splash.h"
#include "common/scratch_folder.h"

#include <QApplication>
#include <QSplashScreen>
#include <QThread>

namespace vellumark {

std::unique_ptr<PDFEditorApp> start_up(std::chrono::milliseconds message_pause) {
    std::unique_ptr<QSplashScreen> splash = create_splash();
    if (splash) {
        splash->show();
        QApplication::processEvents();
        for (const QString& message : splash_messages()) {
            splash->showMessage(QString(7, QLatin1Char('\n')) + message,
                                Qt::AlignBottom | Qt::AlignCenter, QColor(255, 255, 255));
            QApplication::processEvents();
            QThread::msleep(static_cast<unsigned long>(message_pause.count()));
        }
    }

    // Left by windows that ended without closing; the running ones keep theirs.
    remove_stale_scratch_folders();
    auto window = std::make_unique<PDFEditorApp>();
    window->show();
    if (splash) {
        // finish() polls until the window is exposed, sleeping 10 ms after each look: exposed
        // and painted first, the window lets the splash close at once.
        QApplication::processEvents();
        splash->finish(window.get());
    }
    return window;
}

}  // namespace vellumark
