// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace vellumark {

// Reads a UTF-8 JSON text (a leading byte-order mark skipped) and hands its values to `events`
// as nlohmann's own SAX parser would, several times faster: strings are taken a run of plain
// characters at a time instead of a byte at a time, and nothing is built of the whole text.
//
// Returns true when the text is valid JSON and every event was handed on. Returns false as soon
// as it meets anything it does not read for certain (a text that is not JSON, a number too large
// for a double, a handler that asks to stop): the events given so far are then to be discarded,
// and nlohmann's parser, which knows how to say what is wrong, is to read the text instead.
// Nothing that nlohmann refuses is ever read as valid. Keeps no recursion.
bool read_json_events(std::string_view text, nlohmann::json_sax<nlohmann::ordered_json>& events);

}  // namespace vellumark
