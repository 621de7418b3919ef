// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/line_layout.h"

#include "common/failure.h"
#include "common/safe_output.h"

#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace vellumark {

namespace {

constexpr double PAGE_HEIGHT = 792;
constexpr double TAB_STOP = 36;        // half an inch, the usual word-processor default
constexpr int CANVAS_RESOLUTION = 72;  // one device unit is one point

// Replaces controls that fonts cannot show (a line break inside a Word paragraph, say) by
// spaces, leaving tabs for draw_line to expand.
QString drawable(const QString& line) {
    QString text = line;
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u != u'\t' && (u < 0x20 || (u >= 0x7f && u < 0xa0))) c = QLatin1Char(' ');
    }
    return text;
}

void draw_line(QPainter& painter, const QFontMetricsF& metrics, const QString& line, double y) {
    const double baseline = PAGE_HEIGHT - y;
    const QStringList segments = drawable(line).split(QLatin1Char('\t'));
    double x = LINE_LEFT;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0) x = LINE_LEFT + (std::floor((x - LINE_LEFT) / TAB_STOP) + 1) * TAB_STOP;
        const QString& segment = segments[i];
        if (segment.isEmpty()) continue;
        painter.drawText(QPointF(x, baseline), segment);
        x += metrics.horizontalAdvance(segment);
    }
}

}  // namespace

QString first_code_points(const QString& line, int count) {
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < line.size(); ++taken) {
        const bool pair =
            line[end].isHighSurrogate() && end + 1 < line.size() && line[end + 1].isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return line.left(end);
}

bool is_blank_line(const QString& line) {
    for (const QChar c : line) {
        if (!c.isSpace()) return false;
    }
    return true;
}

QFont canvas_font() {
    QFont font;
    // Helvetica where it is installed, else its metric-compatible twins.
    font.setFamilies({QStringLiteral("Helvetica"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    // Unshaped Latin text keeps "fi" and "fl" as two characters in the PDF's text, where a
    // ligature glyph would make them one that searching and copying do not find.
    font.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
    font.setPointSizeF(12);
    return font;
}

void lay_out_lines(const QString& path, const QStringList& lines, LineLayoutUse use) {
    SafeOutput output(path);
    QPdfWriter writer(&output.device());
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setResolution(CANVAS_RESOLUTION);

    QPainter painter;
    if (!painter.begin(&writer)) {
        output.check();
        throw Failure(QStringLiteral("Cannot write %1: the PDF canvas did not start").arg(path));
    }
    const QFont font = canvas_font();
    painter.setFont(font);
    const QFontMetricsF metrics(font, &writer);

    double y = FIRST_BASELINE;
    for (const QString& line : lines) {
        if (y < BOTTOM_LIMIT) {
            if (!writer.newPage()) {
                output.check();
                throw Failure(QStringLiteral("Cannot write %1: a new page failed").arg(path));
            }
            y = FIRST_BASELINE;
        }
        if (use.skip_blank_lines && is_blank_line(line)) continue;
        draw_line(painter, metrics, first_code_points(line, LINE_CUT), y);
        y -= use.line_step;
    }
    if (!painter.end()) {
        output.check();
        throw Failure(QStringLiteral("Cannot write %1: the PDF could not be finished").arg(path));
    }
    output.commit();
}

}  // namespace vellumark
