// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace vellumark {

// Reads UTF-8 JSON text. When its value is an array with at least one element, returns CSV text:
// the member names of the first element, in the order of the text, as the header, then one record
// per element with its values in header order, every record ending in CR LF. Otherwise (an
// object, a scalar, an empty array) returns `json` unchanged.
//
// Fields: strings as they are, numbers as written in the text (integers in their canonical
// form), true and false as words, null as an empty field, arrays and objects as compact JSON.
// A name repeated in one element counts once, at its first place, with its last value. An
// element without one of the header's members gets an empty field there.
//
// Throws Failure (a reason without the file's name) when the text is not valid JSON, when an
// element is not an object, or when a later element has a member that the first one lacks (it
// would otherwise be lost). The parser keeps no recursion, so any depth of nesting is safe.
QByteArray json_to_csv(const QByteArray& json);

}  // namespace vellumark
