// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <string_view>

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

// Takes the JSON text in pieces, in order; a piece is valid only during the call.
using JsonSink = std::function<void(std::string_view piece)>;

// The size from which write_csv_as_json hands its piece on, at the end of a record.
inline constexpr std::size_t JSON_PIECE = 1 << 20;

// Writes the text csv_to_json gives for `csv` to `sink` while it is made, in pieces of about
// JSON_PIECE bytes (a long record makes a longer one), so that the JSON text, often several times
// the size of the CSV, is never held whole. Throws as csv_to_json does; the pieces given before a
// failure are then an unfinished text, for the caller to discard.
void write_csv_as_json(std::string_view csv, const JsonSink& sink);

}  // namespace vellumark
