// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTextCursor>

namespace vellumark {

// One page's text as the plain import inserts it: a line with the form of a page number among
// the first three or the last three lines (an empty piece after a final line feed counts as a
// line) is left out; every other line stays as it was, blanks included; a line feed ends it.
QString plain_page_text(const QString& page_text);

// "page_{n}_{name}" with the name reduced to its last path component, so the file lands
// directly in the scratch folder whatever the PDF calls the image; control characters and what
// would keep the document from loading the file ('#', '?', '%' escapes) become '_'.
QString plain_image_file_name(int page_number, const QString& image_name);

// Inserts each page's text and embedded images at the cursor; pages whose text is empty are
// left out with their images. Images are written into `temp_dir`. Throws Failure when the file
// cannot be opened or a page's text cannot be read; what was inserted until then stays. A page
// whose images cannot be read is reported on standard output ("Image extraction warning: ...")
// and keeps the images inserted before.
void import_plain_text(const QString& path, const QString& temp_dir, QTextCursor& cursor);

}  // namespace vellumark
