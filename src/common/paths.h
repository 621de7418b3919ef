// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vellumark {

// The last component of a path without its last extension: the part of the name before its last
// ".", when that part holds a character other than "."; otherwise the whole name.
QString file_stem(const QString& path);

// "{stem}_page_{n}.{extension}" in `folder`: the file of one page, n counting from 1.
QString page_file_path(const QString& folder, const QString& stem, int page_number,
                       const QString& extension);
// The files of pages 1 to `page_count`, in page order.
QStringList page_file_paths(const QString& folder, const QString& stem, int page_count,
                            const QString& extension);

// Throws Failure "Cannot write to {folder}: {problem}" unless `folder` is a folder this process
// may create files in; checked before work whose results all go there.
void require_output_folder(const QString& folder);

// The last component of a path.
QString file_name_of(const QString& path);

// The folder of the program's own files ("splash.png"): <prefix>/share/vellumark when the program
// runs from an installed tree, else the folder of the executable (the build tree, where the build
// places the data files beside the program).
QString program_data_folder();

// Folders searched, in order, for the layout engine module: <prefix>/lib/vellumark (or the
// multiarch library folder) of an installed tree, then the executable's own folder.
QStringList engine_module_folders();

}  // namespace vellumark
