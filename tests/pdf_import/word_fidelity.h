// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vellumark::testing {

// The words of an extracted text, made comparable with another extraction of the same pages:
// - NFKC, so that ligatures ("ﬁ") and compatibility forms (full-width letters, no-break spaces)
//   count as their plain letters, whichever form an extractor keeps;
// - without format characters (bidirectional marks, zero-width joiners, soft hyphens inside a
//   word), which are invisible and which extractors add or drop at will;
// - split at white space, at U+FFFC (an image in QTextDocument's plain text) and at what stands
//   for a glyph that has no character: control characters (poppler gives the glyph's code) and
//   U+FFFD (MuPDF's). Such a glyph is most often an unmapped space, and neither side knows
//   what it is. Empty words are dropped;
// - a word that ends in a hyphen ("-" or a soft hyphen) joined to the next without the hyphen:
//   poppler joins a line that ends in "-" to the next line of its block that way, while the
//   import keeps each line a paragraph of its own, so a word broken across lines would
//   otherwise count as one word on one side and two on the other.
QStringList comparable_words(const QString& text);

// How much of a reference word sequence another one holds.
struct WordFidelity {
    qint64 reference_words = 0;
    qint64 found = 0;     // words in both, counted with repeats (multiset intersection)
    qint64 in_order = 0;  // length of the longest common subsequence

    // Shares of the reference's words; 0 for an empty reference.
    double recall() const;
    double order() const;
};

WordFidelity compare_words(const QStringList& reference, const QStringList& candidate);

// The length of the longest common subsequence of two sequences of symbols (numbers from 0 up,
// such as indexes of distinct words), by the bit-parallel method (a row of the dynamic programme
// as bits of `a`): |a| x |b| / 64 word operations and |a| / 64 words of memory whatever the
// texts, so a 100,000-word book takes well under a second.
qint64 common_subsequence_length(const std::vector<int>& a, const std::vector<int>& b);

}  // namespace vellumark::testing
