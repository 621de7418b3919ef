// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

// The output written beside `input`: every occurrence of `from` in the whole path (folders
// included, case as written) replaced by `to`. A path without `from` (an extension in capitals,
// or none) would name the input itself, so `to` is appended to it instead.
QString output_path_for(const QString& input, const QString& from, const QString& to);

}  // namespace vellumark
