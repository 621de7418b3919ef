// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vellumark {

// Raises this process's soft limit of open files to its hard limit, which the system lets any
// program do: the usual soft limit of 1,024 is far below what merging a large folder of PDFs
// needs. Does nothing where the limit cannot be read or changed.
void raise_open_file_limit();

// How many more files this process may open now for one task, leaving room for everything else
// it does meanwhile (the output, fonts, the window system). At least 2.
int open_file_budget();

}  // namespace vellumark
