// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/safe_output.h"

#include <qpdf/Pipeline.hh>

namespace vellumark {

// The end of qpdf's writer: its bytes go into a SafeOutput, which the caller commits once
// QPDFWriter::write() has returned. A failed write throws nothing here (some of qpdf's frames,
// destructors among them, cannot pass an exception); commit() raises it.
class SafeOutputPipeline final : public Pipeline {
public:
    explicit SafeOutputPipeline(SafeOutput& output)
        : Pipeline("output", nullptr), output_(output) {}
    void write(unsigned char const* data, size_t length) override {
        output_.write(reinterpret_cast<const char*>(data), static_cast<qint64>(length));
    }
    void finish() override {}

private:
    SafeOutput& output_;
};

}  // namespace vellumark
