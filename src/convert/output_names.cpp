// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/output_names.h"

#include <QDir>

namespace vellumark {

QString output_path_for(const QString& input, const QString& from, const QString& to) {
    QString output = input;
    output.replace(from, to, Qt::CaseSensitive);
    if (output == input) output += to;
    return output;
}

QString page_image_path(const QString& folder, const QString& stem, int page_number) {
    return QDir(folder).filePath(QStringLiteral("%1_page_%2.png").arg(stem).arg(page_number));
}

}  // namespace vellumark
