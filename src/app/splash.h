// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <memory>

class QSplashScreen;

namespace vellumark {

// The three start-up messages, in the order they are shown.
QStringList splash_messages();

// Paints the splash picture: "splash.png" from `folder` fitted to 800 x 600 when it loads as an
// image, else the drawn one. Throws Failure when painting is impossible.
QPixmap paint_splash(const QString& folder);

// The splash screen for `folder`, not yet shown; null after printing "Splash error: {reason}"
// when it cannot be built.
std::unique_ptr<QSplashScreen> create_splash(const QString& folder);

// The splash screen from the program's own folder.
std::unique_ptr<QSplashScreen> create_splash();

}  // namespace vellumark
