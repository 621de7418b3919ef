// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <string>
#include <utility>
#include <vector>

namespace vellumark {

// An image XObject of a page: its key in the resources that hold it ("/Im1") and the object.
using DrawnImages = std::vector<std::pair<std::string, QPDFObjectHandle>>;

// The images that `page` of `pdf` draws, inline images and images inside form XObjects
// included, each image object once, as qpdf lists them once it has made the inline images
// XObjects ("/IIm1", ...) and removed the resources that the content streams do not name:
// breadth first from the page through its forms, each dictionary's keys in order.
//
// Reading every content stream with qpdf twice, for both steps, took more time than the page's
// text. Where no content holds an inline image and each reads cleanly, one quick pass over it
// settles what qpdf would remove and nothing is changed; anything else goes to qpdf.
// Throws what qpdf throws.
DrawnImages drawn_images(QPDF& pdf, QPDFPageObjectHelper& page);

// The same by qpdf alone: it changes the page's resources and contents in qpdf's copy of the file
// as it goes, as described above (nothing is written), and first gives every page of the file
// the resources it inherits from the page tree.
DrawnImages drawn_images_by_qpdf(QPDFPageObjectHelper& page);

}  // namespace vellumark
