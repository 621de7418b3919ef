// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/inherited_attributes.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vellumark {

namespace {

const char* const INHERITABLE[] = {"/MediaBox", "/CropBox", "/Resources", "/Rotate"};

// The /Pages nodes of the tree below `node`, each once, parents before their children.
void collect_nodes(QPDFObjectHandle node, std::set<QPDFObjGen>& seen,
                   std::vector<QPDFObjectHandle>& nodes) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
    nodes.push_back(node);
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) return;
    for (QPDFObjectHandle kid : kids.aitems()) {
        if (kid.isDictionaryOfType("/Pages")) collect_nodes(kid, seen, nodes);
    }
}

// As qpdf does it: down the tree from `node`, each page taking what its nearest node holds.
void push_down(QPDFObjectHandle node, std::map<std::string, std::vector<QPDFObjectHandle>>& held,
               std::set<QPDFObjGen>& seen) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
    std::vector<std::string> own;
    for (const char* key : INHERITABLE) {
        if (!node.hasKey(key)) continue;
        held[key].push_back(node.getKey(key));
        own.emplace_back(key);
        node.removeKey(key);
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray()) {
        for (QPDFObjectHandle kid : kids.aitems()) {
            if (kid.isDictionaryOfType("/Pages")) {
                push_down(kid, held, seen);
                continue;
            }
            for (const auto& [key, values] : held) {
                if (kid.hasKey(key)) continue;
                // A direct array (a box) is written into each page that takes it, where qpdf
                // would share it as an object of its own.
                QPDFObjectHandle value = values.back();
                kid.replaceKey(
                    key, value.isArray() && !value.isIndirect() ? value.shallowCopy() : value);
            }
        }
    }
    for (const std::string& key : own) {
        held[key].pop_back();
        if (held[key].empty()) held.erase(key);
    }
}

}  // namespace

void push_inherited_attributes(QPDF& pdf) {
    // Repairs the tree first, as qpdf's does: duplicated pages, broken nodes, loops.
    pdf.getAllPages();
    const QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> nodes;
    collect_nodes(root, seen, nodes);
    for (QPDFObjectHandle& node : nodes) {
        for (const char* key : INHERITABLE) {
            QPDFObjectHandle value = node.getKey(key);
            if (!value.isIndirect() && value.isDictionary()) {
                pdf.pushInheritedAttributesToPage();
                return;
            }
        }
    }
    std::map<std::string, std::vector<QPDFObjectHandle>> held;
    seen.clear();
    push_down(root, held, seen);
}

}  // namespace vellumark
