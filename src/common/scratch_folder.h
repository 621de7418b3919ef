// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

// The scratch folder holds the image files that the editor's document refers to. It lives under
// the system temporary directory, which other local users can write to, so it is created private
// (0700) and used only while it is a real directory owned by this user, never a symbolic link.

// <system temporary directory>/vellumark_temp
QString scratch_folder_path();

// Creates the folder (and missing parents) when absent; reuses a safe existing one.
// Returns its path. Throws Failure when it cannot be created or is not safe to use.
QString ensure_scratch_folder();

// Removes the folder with everything in it (never following a link; whatever cannot be removed
// stays, without a word), then creates it when missing. Returns its path. Throws Failure when the
// folder is not safe to use or cannot be created.
QString reset_scratch_folder();

// Removes the folder and its contents when it is safe to; a link or a foreign folder is left
// alone, and failures are ignored: whatever cannot be removed stays.
void remove_scratch_folder_quietly();

}  // namespace vellumark
