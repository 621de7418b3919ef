// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

// Whether `text` (already stripped of surrounding white space) has the form of a bare page
// number: "12", "Page 12", "Page 3 of 10", "3 of 10" or "- 3 -". Digits may be any Unicode
// decimal digits. The form alone is tested; each caller decides by position whether to drop it.
bool is_page_number(const QString& text);

}  // namespace vellumark
