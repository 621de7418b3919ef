// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/splash.h"

#include "app/app_constants.h"
#include "common/diagnostics.h"
#include "common/failure.h"
#include "common/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSplashScreen>

#include <exception>

namespace vellumark {

namespace {

// Makes the splash screen from splash.png when that can be read, and otherwise from text lines
// drawn on a dark canvas. paint_splash() chooses between picture_splash() and drawn_splash(),
// which both let begin() paint the title and then add their own text below it. A Failure thrown on
// the way ends in create_splash(), which prints the reason and returns null, so that start-up goes
// on without a splash.
constexpr int SPLASH_WIDTH = 800;
constexpr int SPLASH_HEIGHT = 600;

const QStringList FIGURE_LINES = {
    QStringLiteral("        ___________      "), QStringLiteral("       /           \\    "),
    QStringLiteral("      |  O       O  |   "),  QStringLiteral("      |      ^      |   "),
    QStringLiteral("      |   \\_____/   |   "), QStringLiteral("       \\_         _/    "),
    QStringLiteral("         |_______|      "),
};

QFont courier(int points, bool bold) {
    QFont font(QStringLiteral("Courier"), points);
    font.setBold(bold);
    return font;
}

// Full width of the pixmap. QRect counts its bottom row in, so a band from 40 to 100 is 61 pixels
// high.
QRect band(const QPixmap& pixmap, int top, int bottom) {
    QRect rect = pixmap.rect();
    rect.setTop(top);
    rect.setBottom(bottom);
    return rect;
}

// Leaves the painter active on the caller's pixmap with a white pen, which the callers' own text
// relies on.
void begin(QPainter& painter, QPixmap& pixmap) {
    if (!painter.begin(&pixmap)) throw Failure(QStringLiteral("cannot paint the splash picture"));
    painter.setPen(QColor(255, 255, 255));
    painter.setFont(courier(38, true));
    painter.drawText(band(pixmap, 40, 100), Qt::AlignCenter, APP_NAME);
}

QPixmap picture_splash(QPixmap pixmap) {
    if (pixmap.width() != SPLASH_WIDTH || pixmap.height() != SPLASH_HEIGHT) {
        // Keeping the proportions can leave one side short: a 1000 x 500 picture becomes 800 x
        // 400.
        pixmap = pixmap.scaled(SPLASH_WIDTH, SPLASH_HEIGHT, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    }
    // Taken after scaling, so that the lower text stays inside a shorter picture: at 400 high its
    // band runs from 300 to 350.
    const int h = pixmap.height();
    QPainter painter;
    begin(painter, pixmap);
    painter.setFont(courier(14, true));
    painter.drawText(band(pixmap, h - 100, h - 50), Qt::AlignCenter, ORG_NAME);
    // The painter must let go of the pixmap before it is returned.
    painter.end();
    return pixmap;
}

QPixmap drawn_splash() {
    QPixmap pixmap(SPLASH_WIDTH, SPLASH_HEIGHT);
    if (pixmap.isNull()) throw Failure(QStringLiteral("cannot create the splash canvas"));
    pixmap.fill(QColor(20, 20, 20));
    QPainter painter;
    begin(painter, pixmap);
    painter.setFont(courier(14, false));
    for (int i = 0; i < FIGURE_LINES.size(); ++i) {
        // The point is the left end of the text's baseline, so the seven lines sit at 250, 275 and
        // so on down to 400.
        painter.drawText(QPoint(250, 250 + 25 * i), FIGURE_LINES[i]);
    }
    painter.setPen(QColor(255, 255, 255));
    painter.setFont(courier(14, true));
    painter.drawText(band(pixmap, SPLASH_HEIGHT - 50, SPLASH_HEIGHT), Qt::AlignCenter, ORG_NAME);
    painter.end();
    return pixmap;
}

}  // namespace

QStringList splash_messages() {
    return {QStringLiteral("Starting Vellumark..."), QStringLiteral("Loading tools..."),
            QStringLiteral("Almost Ready!")};
}

QPixmap paint_splash(const QString& folder) {
    const QString picture_path = QDir(folder).filePath(QStringLiteral("splash.png"));
    if (QFileInfo::exists(picture_path)) {
        // Read as the PNG it is named: left to guess the format, the toolkit loads every image
        // plugin it has (TIFF, WebP, MNG, ...) to ask it, which costs more than the picture.
        QImageReader png(picture_path, "png");
        png.setAutoDetectImageFormat(false);
        const QImage image = png.read();
        // A file that does not read as PNG gets a second try with the format detected from it;
        // only when that fails too is the drawn splash used.
        QPixmap picture = image.isNull() ? QPixmap(picture_path) : QPixmap::fromImage(image);
        if (!picture.isNull()) return picture_splash(picture);
    }
    return drawn_splash();
}

std::unique_ptr<QSplashScreen> create_splash(const QString& folder) {
    try {
        return std::make_unique<QSplashScreen>(paint_splash(folder), Qt::WindowStaysOnTopHint);
    } catch (const Failure& failure) {
        print_diagnostic(QStringLiteral("Splash error: ") + failure.description());
    } catch (const std::exception& error) {
        print_diagnostic(QStringLiteral("Splash error: ") + QString::fromUtf8(error.what()));
    }
    return nullptr;
}

std::unique_ptr<QSplashScreen> create_splash() { return create_splash(program_data_folder()); }

}  // namespace vellumark
