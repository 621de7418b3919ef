// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vellumark {

// "{folder}/{stem}_page_{n}.pdf": the file for page `page_number` (from 1) of `source`.
QString split_page_path(const QString& folder, const QString& source, int page_number);
// The files of all `page_count` pages of `source`, in page order.
QStringList split_page_paths(const QString& folder, const QString& source, int page_count);

// The protected and unlocked copies of `source`: every ".pdf" in the whole path, folders
// included, replaced by "_protected.pdf" or "_unlocked.pdf". A path without a lower-case ".pdf"
// would stay unchanged and name the source itself; there the file name's own extension, when it
// is ".pdf" in any case, or else the end of the name, takes the replacement ("scan.PDF" gives
// "scan_protected.pdf", "scan" gives "scan_protected.pdf").
QString protected_pdf_path(const QString& source);
QString unlocked_pdf_path(const QString& source);

}  // namespace vellumark
