// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/page_texts_ahead.h"

#include <utility>

namespace vellumark {

namespace {

// Two workers: with more, the window's building of the pages would be the slower side anyway,
// and each worker's document holds its own copy of what poppler parsed.
constexpr size_t WORKERS = 2;
// How far the workers may run ahead of the caller, in pages: far enough to go on while the
// caller opens the images or waits for the window to take what it sent, and texts are small.
constexpr int PAGES_AHEAD = 32;

}  // namespace

PageTextsAhead::PageTextsAhead(const QString& path) {
    // Opened here, one after the other: poppler's setup is not for threads that race to it.
    documents_.push_back(std::make_unique<PdfTextDocument>(path));
    while (documents_.size() < WORKERS) {
        documents_.push_back(std::make_unique<PdfTextDocument>(*documents_.front()));
    }
    pages_ = documents_.front()->page_count();
    slots_.resize(static_cast<size_t>(pages_));
    try {
        for (const auto& document : documents_) {
            workers_.emplace_back([this, &document = *document] { work(document); });
        }
    } catch (...) {
        // No thread at the address-space limit: the ones started must end before they go.
        stop();
        throw;
    }
}

PageTextsAhead::~PageTextsAhead() { stop(); }

void PageTextsAhead::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

void PageTextsAhead::work(const PdfTextDocument& document) {
    for (;;) {
        int index = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] {
                return stopping_ || next_ >= pages_ || next_ < taken_ + PAGES_AHEAD;
            });
            if (stopping_ || next_ >= pages_) return;
            index = next_++;
        }
        Slot slot;
        slot.ready = true;
        try {
            slot.text = document.page_text(index);
        } catch (...) {
            slot.failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            if (slot.failure) stopping_ = true;
            slots_[static_cast<size_t>(index)] = std::move(slot);
        }
        changed_.notify_all();
    }
}

QString PageTextsAhead::take(int index) {
    Slot slot;
    {
        std::unique_lock lock(mutex_);
        Slot& waited = slots_[static_cast<size_t>(index)];
        changed_.wait(lock, [&] { return waited.ready; });
        slot = std::exchange(waited, Slot{});
        taken_ = index + 1;
    }
    changed_.notify_all();
    if (slot.failure) std::rethrow_exception(slot.failure);
    return std::move(slot.text);
}

}  // namespace vellumark
