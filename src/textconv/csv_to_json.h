// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace vellumark {

// Reads UTF-8 CSV text (line breaks as line feeds; a leading byte-order mark is taken as the
// encoding's signature, not as part of the first name) and returns UTF-8 JSON text: an array
// holding, for every record after the header, one object whose members are the header's fields
// in header order, each with the record's field at that place as a string. Two spaces of
// indentation per level; the text ends with a line feed. An empty text or a header alone gives
// "[]". A record shorter than the header gets empty strings for the missing fields, and empty
// fields beyond the header are dropped; a repeated name gets a suffix "_2", "_3", ... so that
// every member can be read back. Throws Failure (a reason without the file's name) for a record
// with a non-empty field beyond the header or a quoted field that is never closed.
QByteArray csv_to_json(const QByteArray& csv);

}  // namespace vellumark
