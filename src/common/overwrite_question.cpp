// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/overwrite_question.h"

#include "common/paths.h"
#include "common/prompts.h"

#include <QFileInfo>

namespace vellumark {

// Collects the outputs whose paths are taken, then puts one question to the user about them all,
// worded by their number. With none taken, writing goes ahead unasked.
QStringList occupied_outputs(const QStringList& outputs) {
    QStringList occupied;
    for (const QString& output : outputs) {
        const QFileInfo info(output);
        // exists() follows links and is false for one whose target is missing, so isSymLink()
        // catches that case.
        if (info.exists() || info.isSymLink()) occupied << output;
    }
    return occupied;
}

QString overwrite_question_text(const QStringList& occupied, const QString& folder) {
    if (occupied.size() == 1) {
        return QStringLiteral("%1 already exists.\n\nOverwrite?").arg(occupied.first());
    }
    // One arg() call fills all three in a single pass, so a "%3" inside the folder's name stays as
    // it is.
    return QStringLiteral("%1 files already exist in %2, such as %3.\n\nOverwrite them?")
        .arg(QString::number(occupied.size()), folder, file_name_of(occupied.first()));
}

bool may_write_outputs(Prompts& prompts, QWidget* parent, const QStringList& outputs,
                       const QString& folder) {
    const QStringList occupied = occupied_outputs(outputs);
    if (occupied.isEmpty()) return true;
    const auto answer =
        prompts.question(parent, OVERWRITE_TITLE, overwrite_question_text(occupied, folder),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    return answer == QMessageBox::Yes;
}

}  // namespace vellumark
