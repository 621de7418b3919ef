// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QPDF;

namespace vellumark {

// What QPDF::pushInheritedAttributesToPage makes of `pdf`: every page holds the media box, crop
// box, resources and rotation it inherits from the page tree, and the tree's nodes hold none.
// qpdf 11's own first resolves every object of the file (its check for dangling references),
// which costs as much as reading all the pages; this goes through the page tree alone. A box
// that a node holds as a direct array is written into each page that takes it, where qpdf would
// make it an object of its own first; where a node holds direct resources, qpdf's is called
// instead. Throws what qpdf throws.
void push_inherited_attributes(QPDF& pdf);

}  // namespace vellumark
