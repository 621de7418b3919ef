// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pdf_import/reader_process.h"

#include <QString>
#include <QStringList>

namespace vellumark::bench {

// One sub-command of vellumark-bench. It gets the arguments after its name, runs the job through
// the functions the window's handler for it calls, prints what it found as "key=value" lines on
// standard output and returns the exit status. A Failure it lets through fails the run.
using Row = int (*)(const QStringList& args);

// The window's rows (a QApplication exists, offscreen).
int layout_import_row(const QStringList& args);
int plain_import_row(const QStringList& args);
int save_pdf_row(const QStringList& args);
int start_up_row(const QStringList& args);
int replace_all_row(const QStringList& args);

// Lets a shown window lay out and paint what is pending, as it would before the next input.
void settle();

// The core's rows.
int pdf_to_png_row(const QStringList& args);
int images_to_pdf_row(const QStringList& args);
int txt_to_pdf_row(const QStringList& args);
int md_to_pdf_row(const QStringList& args);
int merge_row(const QStringList& args);
int split_row(const QStringList& args);
int page_range_row(const QStringList& args);
int protect_row(const QStringList& args);
int unlock_row(const QStringList& args);
int csv_to_json_row(const QStringList& args);
int json_to_csv_row(const QStringList& args);
int html_to_text_row(const QStringList& args);
int reader_overhead_row(const QStringList& args);

// The window's progress display for a read, without the window: never cancels.
class NoDisplay final : public ReadProgress {
public:
    bool update(int, int) override { return true; }
};

// Prints "key=value" on standard output.
void report(const char* key, long long value);
void report(const char* key, const QString& value);

}  // namespace vellumark::bench
