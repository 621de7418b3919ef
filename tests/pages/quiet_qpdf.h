// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>

#include <cstddef>
#include <memory>
#include <stdexcept>

namespace vellumark::testing {

// Keeps qpdf's warnings off the test's output and ends what qpdf does once it has warned too
// often: some damaged files of the corpus warn for minutes.
inline void quiet_qpdf(QPDF& pdf) {
    class WarningLimit final : public Pipeline {
    public:
        WarningLimit() : Pipeline("warnings", nullptr) {}
        void write(unsigned char const* data, size_t length) override {
            for (size_t i = 0; i < length; ++i) {
                if (data[i] == '\n' && ++lines_ > 1000) {
                    throw std::runtime_error("too many warnings");
                }
            }
        }
        void finish() override {}

    private:
        std::size_t lines_ = 0;
    };
    auto logger = QPDFLogger::create();
    logger->setWarn(std::make_shared<WarningLimit>());
    logger->setError(logger->discard());
    pdf.setLogger(logger);
}

}  // namespace vellumark::testing
