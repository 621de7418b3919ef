// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vellumark {

// The resource names a content stream uses, as qpdf reads them when it removes a page's unused
// resources: at the top level of the stream (not inside arrays or dictionaries), the last name
// before each of the operators that take a resource (CS cs gs Tf SCN scn BDC DP sh Do). Names
// keep their slash.
struct ContentNames {
    std::set<std::string> all;       // before any of those operators
    std::set<std::string> fonts;     // before Tf
    std::set<std::string> xobjects;  // before Do
};

// The names of `content`, a decoded content stream, read in one pass. Empty when the content
// holds anything that qpdf's parser might read otherwise or warn about: inline images, a name
// with '#', unbalanced or unknown delimiters, unterminated strings, malformed dictionaries,
// integers too long for it, NUL or vertical tab outside strings and comments, deep nesting.
// Then qpdf has to read the content itself.
std::optional<ContentNames> content_names(std::string_view content);

}  // namespace vellumark
