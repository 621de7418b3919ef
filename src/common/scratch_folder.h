// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

// The scratch folder of one window: it holds the image files that the window's document refers
// to. It lives under the system temporary directory, which other local users can write to, so it
// gets an unpredictable name ("vellumark_temp-XXXXXX"), is created private (0700) and is used only
// while it is a real directory owned by this user, never a symbolic link. A lock file inside
// tells other windows that it is in use. Nothing is created before the first use.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();  // removes the folder, as remove() does
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, created on first use and reused after. Throws Failure when it cannot be created
    // or is no longer safe to use.
    QString ensure();
    // Removes everything in the folder (never following a link; whatever cannot be removed stays,
    // without a word), creating it when there is none yet. Returns its path. Throws as ensure().
    QString reset();
    // Removes the folder with its contents when it is safe to; a link or a foreign folder put in
    // its place is left alone. Failures are ignored. The next use creates a new folder.
    void remove() noexcept;
    // The folder's path, empty while there is none.
    QString path() const { return path_; }

private:
    void forget_if_gone();
    void release_lock() noexcept;

    QString path_;
    int lock_ = -1;  // holds the lock of the folder's lock file
};

// Removes the scratch folders of this user's windows that ended without removing theirs (a crash,
// a kill): those whose lock no running process holds. Others' folders and anything that is not a
// real directory are left alone; failures are ignored.
void remove_stale_scratch_folders();

}  // namespace vellumark
