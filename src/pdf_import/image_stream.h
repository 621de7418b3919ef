// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <qpdf/QPDFObjectHandle.hh>

#include <string>

namespace vellumark {

// What an image stream's filters leave once qpdf has undone the general-purpose ones at their
// head (Flate, LZW, ASCII85, ASCIIHex, run length).
enum class ImageCoding {
    Samples,  // nothing: the image's samples
    Jpeg,     // a JPEG file (DCTDecode last)
    Other,    // anything else: JPEG 2000, JBIG2, fax, unknown filters and their mixtures
};

ImageCoding image_coding(QPDFObjectHandle dict);

// The filter names of an image's dictionary, without their slashes, for messages.
QString filter_list(QPDFObjectHandle dict);

struct ImageStreamData {
    enum class Outcome {
        Decoded,      // `bytes` holds what the general-purpose filters give
        Damaged,      // qpdf found the data damaged; `damage` says how
        Undecodable,  // qpdf does not undo these filters with these parameters
    };
    Outcome outcome = Outcome::Undecodable;
    std::string bytes;     // at most the bound
    bool complete = true;  // false: the data went on past the bound, the rest is dropped
    QString damage;
};

// The data of `image` with the general-purpose filters at the head of its filter list undone by
// qpdf, keeping at most `bound` bytes: a stream that inflates without end holds no more memory
// than the image needs. The image's own object stays as it is.
ImageStreamData decode_general_filters(QPDFObjectHandle image, qint64 bound);

}  // namespace vellumark
