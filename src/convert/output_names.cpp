// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/output_names.h"

namespace vellumark {

// Derives an output path by text replacement; comparing the result with the input also covers
// `from` equal to `to`.
QString output_path_for(const QString& input, const QString& from, const QString& to) {
    QString output = input;
    output.replace(from, to, Qt::CaseSensitive);
    if (output == input) output += to;
    return output;
}

}  // namespace vellumark
