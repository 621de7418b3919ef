// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMultiHash>

#include <deque>
#include <optional>

namespace vellumark {

// Image contents met before in one read: the latest ones, up to a bound on their bytes, each
// under a number that counts the contents kept so far. A book that draws a dozen pictures on 250
// pages has each found again here by its content. Two tables that keep the same contents in the
// same order give them the same numbers: they drop the same ones for room.
class KeptImages {
public:
    explicit KeptImages(qsizetype most_bytes = DEFAULT_MOST_BYTES) : most_bytes_(most_bytes) {}

    // The number under which `bytes` is kept; none when they are not kept (any more), or empty.
    std::optional<quint64> find(const QByteArray& bytes) const;
    // The bytes kept under `number`; nullptr when they are not (any more).
    const QByteArray* at(quint64 number) const;
    // Keeps `bytes` under the next number, dropping the oldest contents for room. More bytes
    // than the bound allows on their own are not kept, but take their number all the same.
    quint64 keep(const QByteArray& bytes);

private:
    static constexpr qsizetype DEFAULT_MOST_BYTES = qsizetype(32) << 20;

    struct Entry {
        QByteArray bytes;
        size_t hash;
    };

    qsizetype most_bytes_;
    qsizetype kept_bytes_ = 0;
    quint64 next_number_ = 0;
    quint64 first_number_ = 0;               // of kept_.front()
    std::deque<std::optional<Entry>> kept_;  // by number from first_number_; empty: not kept
    QMultiHash<size_t, quint64> by_hash_;
};

}  // namespace vellumark
