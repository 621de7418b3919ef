// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace vellumark {

// The byte strings that a typed password may stand for in an existing PDF, most likely first and
// without repeats: its UTF-8 as typed (what this program writes), its SASLprep form in UTF-8
// (what AES-256 writers are meant to store), and the single-byte encodings that older security
// handlers use. An empty text gives one empty string.
std::vector<std::string> password_candidates(const QString& typed);

// SASLprep (RFC 4013) mapping and normalisation: soft hyphens, joiners and variation selectors
// are dropped, other spaces become U+0020, then NFKC. Prohibited characters are left in place;
// a password holding them simply matches nothing it should not.
QString sasl_prepared(const QString& text);

}  // namespace vellumark
