// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/pdf_text.h"

#include <QString>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vellumark {

// The plain texts of a PDF's pages, read ahead of their use on worker threads. Text extraction
// is most of a plain import's time; the worker that reads the next pages runs while the caller
// does the rest with the page at hand. Each worker has its own poppler document, which no other
// thread touches. Workers keep a few pages ahead of the caller, no more.
class PageTextsAhead {
public:
    // Opens the file once for each worker. Throws Failure when it cannot be opened.
    explicit PageTextsAhead(const QString& path);
    // Stops the workers; one that reads a page finishes it first.
    ~PageTextsAhead();
    PageTextsAhead(const PageTextsAhead&) = delete;
    PageTextsAhead& operator=(const PageTextsAhead&) = delete;

    int page_count() const { return pages_; }
    std::shared_ptr<const QByteArray> bytes() const { return documents_.front()->bytes(); }
    // Waits for the text of page `index` (0-based), which is the page after the one taken
    // before. Throws what reading it threw (Failure); no later page is read then.
    QString take(int index);

private:
    struct Slot {
        bool ready = false;
        QString text;
        std::exception_ptr failure;
    };
    void work(const PdfTextDocument& document);
    void stop();

    int pages_ = 0;
    std::vector<std::unique_ptr<PdfTextDocument>> documents_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;  // guarded by mutex_, as are the three below
    int next_ = 0;             // the next page a worker reads
    int taken_ = 0;            // pages the caller has taken
    bool stopping_ = false;    // on destruction or after a failure
    std::vector<std::thread> workers_;
};

}  // namespace vellumark
