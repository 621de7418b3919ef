// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <string_view>

namespace vellumark {

// Appends `utf8` as a JSON string literal: quotes, backslashes and control characters escaped,
// every other character (non-ASCII included) written as it is.
void append_json_string(QByteArray& out, std::string_view utf8);

}  // namespace vellumark
