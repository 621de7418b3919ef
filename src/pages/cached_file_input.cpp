// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/cached_file_input.h"

#include <qpdf/QPDFSystemError.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vellumark {

// Serves qpdf's reads from a file through four 32 KiB blocks, replacing the least recently used
// one. Small reads and the line-end search get their bytes from bytes_at, which fills a block
// through read_at when needed; large reads call read_at directly. All of them start at position_,
// which seeking and unreadCh change without reading any data. The descriptor stays open for the
// object's lifetime.
CachedFileInput::CachedFileInput(const std::string& path) : name_(path) {
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) throw QPDFSystemError("open " + path, errno);
}

CachedFileInput::~CachedFileInput() { ::close(descriptor_); }

// One pread may deliver less than asked, so this repeats until the buffer is full or the file
// ends; a result below `length` therefore means the end of the file.
std::size_t CachedFileInput::read_at(qpdf_offset_t offset, char* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t count = ::pread(descriptor_, buffer + done, length - done,
                                      static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (count < 0) {
            // A signal interrupted the call before it read anything, so the same range is tried
            // again.
            if (errno == EINTR) continue;
            throw QPDFSystemError(name_ + ": read", errno);
        }
        if (count == 0) break;  // the end of the file
        done += static_cast<std::size_t>(count);
    }
    return done;
}

// Offset 40000 lies in the block starting at 32768, 7232 bytes in, which leaves 25536 available if
// the block is full. The pointer holds only until a later call reloads that block.
const char* CachedFileInput::bytes_at(qpdf_offset_t offset, std::size_t& available) {
    const qpdf_offset_t start = offset - offset % qpdf_offset_t(BLOCK_SIZE);
    Block* block = nullptr;
    for (Block& held : blocks_) {
        if (held.start == start) {
            block = &held;
            break;
        }
    }
    if (block == nullptr) {
        // Blocks never used have last_use 0, so they are filled before a loaded one is given up.
        block = &*std::min_element(
            blocks_.begin(), blocks_.end(),
            [](const Block& a, const Block& b) { return a.last_use < b.last_use; });
        if (!block->data) block->data = std::make_unique<char[]>(BLOCK_SIZE);
        block->start = -1;  // in case the read fails
        // This overwrites the old bytes. With the old start still set, a failure here would let a
        // later lookup match a block with mixed content.
        block->size = read_at(start, block->data.get(), BLOCK_SIZE);
        block->start = start;
    }
    block->last_use = ++uses_;
    const std::size_t within = static_cast<std::size_t>(offset - start);
    available = block->size > within ? block->size - within : 0;
    return block->data.get() + within;
}

size_t CachedFileInput::read(char* buffer, size_t length) {
    last_offset = position_;
    std::size_t done = 0;
    while (done < length) {
        if (length - done >= BLOCK_SIZE) {
            // Stream data: read straight into the caller's buffer.
            const std::size_t count = read_at(position_, buffer + done, length - done);
            done += count;
            position_ += qpdf_offset_t(count);
            // read_at comes back short only at the end of the file, so there is nothing left to
            // loop for.
            break;
        }
        // A read of 20000 bytes at 30000 takes 2768 from the first block and 17232 from the next.
        std::size_t available = 0;
        const char* bytes = bytes_at(position_, available);
        if (available == 0) break;
        const std::size_t count = std::min(available, length - done);
        std::memcpy(buffer + done, bytes, count);
        done += count;
        position_ += qpdf_offset_t(count);
    }
    return done;
}

void CachedFileInput::seek(qpdf_offset_t offset, int whence) {
    qpdf_offset_t target = offset;
    if (whence == SEEK_CUR) {
        target += position_;
    } else if (whence == SEEK_END) {
        struct stat info {};
        if (::fstat(descriptor_, &info) != 0) throw QPDFSystemError(name_ + ": seek", errno);
        target += qpdf_offset_t(info.st_size);
    }
    // A target past the end is accepted, and reads there return 0 bytes; a negative one would
    // break the block arithmetic.
    if (target < 0) throw QPDFSystemError(name_ + ": seek", EINVAL);
    position_ = target;
}

// The character itself is not needed: the file is unchanged, so stepping back one makes the next
// read deliver it again.
void CachedFileInput::unreadCh(char) {
    if (position_ > 0) --position_;
}

qpdf_offset_t CachedFileInput::findAndSkipNextEOL() {
    // The offset of the next CR or LF, with the position moved past the run of line ends that it
    // begins; at the end of the file, the end.
    while (true) {
        last_offset = position_;
        std::size_t available = 0;
        const char* bytes = bytes_at(position_, available);
        if (available == 0) return position_;
        const char* end =
            std::find_if(bytes, bytes + available, [](char c) { return c == '\r' || c == '\n'; });
        if (end == bytes + available) {
            position_ += qpdf_offset_t(available);
            continue;
        }
        const qpdf_offset_t found = position_ + (end - bytes);
        position_ = found;
        while (true) {
            // Fetched anew for each byte because the run may continue in the next block. With CR
            // at 100 and LF at 101, 100 is returned and the position ends at 102.
            const char* next = bytes_at(position_, available);
            if (available == 0 || (*next != '\r' && *next != '\n')) return found;
            ++position_;
        }
    }
}

}  // namespace vellumark
