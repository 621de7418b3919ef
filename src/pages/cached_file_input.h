// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <qpdf/InputSource.hh>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellumark {

// A PDF file as qpdf reads it, through a few large blocks kept in memory. qpdf seeks before
// nearly every object and token it reads; through stdio, as its own file source reads, each of
// those seeks is a system call that also drops the buffer, tens of thousands of them for a book.
// Here a seek only moves the position, and the file is read with pread a block at a time.
class CachedFileInput final : public InputSource {
public:
    // Opens `path` for reading. Throws QPDFSystemError when it cannot be opened.
    explicit CachedFileInput(const std::string& path);
    ~CachedFileInput() override;
    CachedFileInput(const CachedFileInput&) = delete;
    CachedFileInput& operator=(const CachedFileInput&) = delete;

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return position_; }
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override { position_ = 0; }
    size_t read(char* buffer, size_t length) override;
    void unreadCh(char) override;

private:
    static constexpr std::size_t BLOCK_SIZE = 32 * 1024;
    struct Block {
        qpdf_offset_t start = -1;  // none loaded yet
        std::size_t size = 0;
        std::uint64_t last_use = 0;
        std::unique_ptr<char[]> data;
    };

    // The bytes from `offset` to the end of its block, loading the block when it is not held;
    // none at the end of the file.
    const char* bytes_at(qpdf_offset_t offset, std::size_t& available);
    std::size_t read_at(qpdf_offset_t offset, char* buffer, std::size_t length);

    std::string name_;
    int descriptor_ = -1;
    qpdf_offset_t position_ = 0;
    std::uint64_t uses_ = 0;
    std::array<Block, 4> blocks_;
};

}  // namespace vellumark
