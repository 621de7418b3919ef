// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QPDF;

namespace vellumark {

// Gives every page of `pdf` resources of its own that name only the fonts and images its content
// uses: what QPDFPageDocumentHelper::removeUnreferencedResources makes of it, by the same rules,
// for a fraction of its cost. qpdf builds an object for every token of every content stream;
// here its tokenizer alone reads them. A page whose content holds anything this reading does not
// follow as qpdf's parser would (form XObjects, inline images, damaged syntax, a stream that
// does not decode cleanly) is left to qpdf's own removal. Throws what qpdf throws.
void remove_unreferenced_resources(QPDF& pdf);

}  // namespace vellumark
