// SPDX-License-Identifier: GPL-3.0-or-later
#include "word_fidelity.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace vellumark::testing {

namespace {

bool is_hyphen(QChar c) { return c == u'-' || c == QChar(0x00AD); }

}  // namespace

QStringList comparable_words(const QString& text) {
    const QString normal = text.normalized(QString::NormalizationForm_KC);
    QStringList words;
    QString word;
    auto end_word = [&] {
        if (!word.isEmpty()) words << word;
        word.clear();
    };
    for (qsizetype i = 0; i < normal.size(); ++i) {
        char32_t code = normal[i].unicode();
        qsizetype length = 1;
        if (normal[i].isHighSurrogate() && i + 1 < normal.size() &&
            normal[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(normal[i], normal[i + 1]);
            length = 2;
        }
        if (QChar::isSpace(code) || code == 0xFFFC || code == 0xFFFD ||
            QChar::category(code) == QChar::Other_Control) {
            end_word();
        } else if (QChar::category(code) != QChar::Other_Format || code == 0x00AD) {
            // A soft hyphen stays until the word is complete: at its end it joins two lines.
            word += QStringView(normal).mid(i, length);
        }
        i += length - 1;
    }
    end_word();

    QStringList joined;
    joined.reserve(words.size());
    bool open = false;  // the last word ended in a hyphen: the next one continues it
    for (const QString& next : std::as_const(words)) {
        if (open) {
            joined.last().chop(1);
            joined.last() += next;
        } else {
            joined << next;
        }
        open = is_hyphen(joined.last().back());
    }
    for (QString& kept : joined) kept.remove(QChar(0x00AD));
    joined.removeAll(QString());
    return joined;
}

double WordFidelity::recall() const {
    return reference_words > 0 ? double(found) / double(reference_words) : 0;
}

double WordFidelity::order() const {
    return reference_words > 0 ? double(in_order) / double(reference_words) : 0;
}

WordFidelity compare_words(const QStringList& reference, const QStringList& candidate) {
    QHash<QString, int> ids;
    auto symbols = [&ids](const QStringList& words) {
        std::vector<int> sequence;
        sequence.reserve(size_t(words.size()));
        for (const QString& word : words) {
            auto it = ids.find(word);
            if (it == ids.end()) it = ids.insert(word, int(ids.size()));
            sequence.push_back(*it);
        }
        return sequence;
    };
    const std::vector<int> a = symbols(reference);
    const std::vector<int> b = symbols(candidate);

    std::vector<qint64> available(size_t(ids.size()), 0);
    for (const int symbol : b) ++available[size_t(symbol)];
    WordFidelity fidelity;
    fidelity.reference_words = qint64(a.size());
    for (const int symbol : a) {
        if (available[size_t(symbol)] > 0) {
            --available[size_t(symbol)];
            ++fidelity.found;
        }
    }
    fidelity.in_order = common_subsequence_length(a, b);
    return fidelity;
}

qint64 common_subsequence_length(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.empty() || b.empty()) return 0;
    const int symbols =
        std::max(*std::max_element(a.begin(), a.end()), *std::max_element(b.begin(), b.end())) + 1;
    std::vector<std::vector<size_t>> positions(static_cast<size_t>(symbols));
    for (size_t i = 0; i < a.size(); ++i) positions[size_t(a[i])].push_back(i);

    // Bit i of `row` is 0 where the LCS of a prefix of b with a[0..i] grows at i (Hyyrö's
    // formulation): each symbol of b is the step row = (row + u) | (row - u), u = row & match.
    // u is a subset of row, so row - u is row & ~u and needs no borrow across words.
    const size_t blocks = (a.size() + 63) / 64;
    std::vector<std::uint64_t> row(blocks, ~std::uint64_t(0));
    std::vector<std::uint64_t> match(blocks, 0);
    for (const int symbol : b) {
        const std::vector<size_t>& where = positions[size_t(symbol)];
        if (where.empty()) continue;  // no match: the row stays as it is
        for (const size_t i : where) match[i / 64] |= std::uint64_t(1) << (i % 64);
        // Below the first match there is nothing to add and no carry: those words stay.
        std::uint64_t carry = 0;
        for (size_t k = where.front() / 64; k < blocks; ++k) {
            const std::uint64_t u = row[k] & match[k];
            const std::uint64_t with_carry = row[k] + carry;
            const std::uint64_t sum = with_carry + u;
            carry = std::uint64_t(with_carry < carry) | std::uint64_t(sum < u);
            row[k] = sum | (row[k] & ~u);
        }
        for (const size_t i : where) match[i / 64] = 0;
    }
    qint64 ones = 0;
    for (size_t k = 0; k < blocks; ++k) {
        std::uint64_t bits = row[k];
        if (k == blocks - 1 && a.size() % 64 != 0) {
            bits &= (std::uint64_t(1) << (a.size() % 64)) - 1;
        }
        ones += std::popcount(bits);
    }
    return qint64(a.size()) - ones;
}

}  // namespace vellumark::testing
