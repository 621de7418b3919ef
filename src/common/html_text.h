// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

// `html` with every match of the regular expression "<[^<]+?>" removed, found from left to
// right without overlapping; nothing else changes.
QString html_to_text(const QString& html);

}  // namespace vellumark
