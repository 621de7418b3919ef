// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

inline const QString PDF_FILES_FILTER = QStringLiteral("PDF Files (*.pdf)");

}  // namespace vellumark
