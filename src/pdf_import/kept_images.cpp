// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/kept_images.h"

namespace vellumark {

// Equal hashes only narrow the search: the full comparison decides, so colliding contents never
// pass for each other.
std::optional<quint64> KeptImages::find(const QByteArray& bytes) const {
    if (bytes.isEmpty()) return std::nullopt;
    const size_t hash = qHash(bytes);
    for (auto it = by_hash_.constFind(hash); it != by_hash_.cend() && it.key() == hash; ++it) {
        if (const QByteArray* kept = at(*it); kept && *kept == bytes) return *it;
    }
    return std::nullopt;
}

// The first test must come before the subtraction, which is unsigned and would wrap for a number
// already dropped.
const QByteArray* KeptImages::at(quint64 number) const {
    if (number < first_number_ || number - first_number_ >= kept_.size()) return nullptr;
    const std::optional<Entry>& entry = kept_[size_t(number - first_number_)];
    return entry ? &entry->bytes : nullptr;
}

quint64 KeptImages::keep(const QByteArray& bytes) {
    const quint64 number = next_number_++;
    if (bytes.isEmpty() || bytes.size() > most_bytes_) {
        // The empty slot keeps each later number at its place in the list, `number -
        // first_number_`.
        kept_.emplace_back();
    } else {
        // With a bound of 10 and contents of 6 and 3 held, 4 more drop the 6 (13 is too many) and
        // keep the 3 (7 fits).
        while (!kept_.empty() && kept_bytes_ + bytes.size() > most_bytes_) {
            if (const std::optional<Entry>& oldest = kept_.front()) {
                kept_bytes_ -= oldest->bytes.size();
                // Here `first_number_` is still the number of the front entry, so this comes
                // before the increment.
                by_hash_.remove(oldest->hash, first_number_);
            }
            kept_.pop_front();
            ++first_number_;
        }
        const size_t hash = qHash(bytes);
        kept_.push_back(Entry{bytes, hash});
        kept_bytes_ += bytes.size();
        by_hash_.insert(hash, number);
    }
    // Numbers that hold nothing at the front would only grow the list.
    while (!kept_.empty() && !kept_.front()) {
        kept_.pop_front();
        ++first_number_;
    }
    if (kept_.empty()) first_number_ = next_number_;
    return number;
}

}  // namespace vellumark
