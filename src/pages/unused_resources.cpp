// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/unused_resources.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellumark {

namespace {

// The only resource kinds whose entries qpdf's removal drops.
const char* const FILTERED[] = {"/Font", "/XObject"};

struct UsedNames {
    std::set<std::string> all;       // every name an operator below takes
    std::set<std::string> filtered;  // those taken by Tf or Do
};

// The operators that take a resource's name; the name is the last one read before them at the
// top level of the stream, as qpdf's resource finder takes it.
bool takes_resource(const std::string& op) {
    static const std::set<std::string> operators{"CS",  "cs",  "gs", "Tf", "SCN",
                                                 "scn", "BDC", "DP", "sh", "Do"};
    return operators.count(op) != 0;
}

// Reads a page's content the way qpdf's content parser does, token by token, keeping only the
// names, the operators and the nesting of arrays and dictionaries. No value when qpdf's parser
// would warn, fail or read an inline image: there qpdf's removal keeps everything or reads what
// this does not, and it decides.
std::optional<UsedNames> used_names(const std::shared_ptr<Buffer>& content) {
    auto input = std::make_shared<BufferInputSource>("content", content.get());
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    // Per open array (false) or dictionary (true): its kind and how many items it holds so far.
    std::vector<std::pair<bool, std::size_t>> open;
    UsedNames used;
    std::string last_name;
    while (true) {
        const QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
        const QPDFTokenizer::token_type_e type = token.getType();
        if (type == QPDFTokenizer::tt_eof) return open.empty() ? std::optional(used) : std::nullopt;
        if (type == QPDFTokenizer::tt_bad || !token.getErrorMessage().empty()) return std::nullopt;
        if (type == QPDFTokenizer::tt_brace_open || type == QPDFTokenizer::tt_brace_close) {
            return std::nullopt;
        }
        if (type == QPDFTokenizer::tt_array_close || type == QPDFTokenizer::tt_dict_close) {
            const bool dictionary = type == QPDFTokenizer::tt_dict_close;
            if (open.empty() || open.back().first != dictionary) return std::nullopt;
            if (dictionary && open.back().second % 2 != 0) return std::nullopt;
            open.pop_back();
            // The array or dictionary is one item of what holds it.
            if (!open.empty()) ++open.back().second;
            continue;
        }
        if (!open.empty()) {
            auto& [dictionary, items] = open.back();
            // Every key of a dictionary is a name.
            if (dictionary && items % 2 == 0 && type != QPDFTokenizer::tt_name) return std::nullopt;
        }
        if (type == QPDFTokenizer::tt_array_open || type == QPDFTokenizer::tt_dict_open) {
            open.emplace_back(type == QPDFTokenizer::tt_dict_open, 0);
            continue;
        }
        if (type == QPDFTokenizer::tt_integer && token.getValue().size() > 18) {
            return std::nullopt;  // qpdf may not take it as a number
        }
        if (!open.empty()) {
            ++open.back().second;
            continue;
        }
        if (type == QPDFTokenizer::tt_name) {
            last_name = token.getValue();
        } else if (type == QPDFTokenizer::tt_word) {
            const std::string& op = token.getValue();
            if (op == "ID" || op == "BI" || op == "R") return std::nullopt;
            if (!last_name.empty() && takes_resource(op)) {
                used.all.insert(last_name);
                if (op == "Tf" || op == "Do") used.filtered.insert(last_name);
            }
        }
    }
}

bool has_form_xobjects(QPDFPageObjectHelper& page) {
    QPDFObjectHandle xobjects = page.getAttribute("/Resources", false).getKey("/XObject");
    if (!xobjects.isDictionary()) return false;
    for (const std::string& key : xobjects.getKeys()) {
        if (xobjects.getKey(key).isFormXObject()) return true;
    }
    return false;
}

// qpdf's removal for one page without form XObjects, where that page's content reads cleanly.
// Returns false, having changed nothing, where qpdf's own is to decide.
bool removed_quickly(QPDF& pdf, QPDFPageObjectHelper& page) {
    if (has_form_xobjects(page)) return false;
    const std::size_t warnings = pdf.numWarnings();
    Pl_Buffer buffer("page content");
    try {
        page.pipeContents(&buffer);
    } catch (const std::exception&) {
        return false;
    }
    if (pdf.numWarnings() != warnings) return false;
    const std::optional<UsedNames> used = used_names(buffer.getBufferSharedPointer());
    if (!used) return false;

    // From here as qpdf does it: the page's own copies of the dictionaries first, and where the
    // content names a font or image that they lack, nothing removed.
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    std::vector<QPDFObjectHandle> dictionaries;
    std::set<std::string> known;
    if (resources.isDictionary()) {
        for (const char* kind : FILTERED) {
            QPDFObjectHandle dictionary = resources.getKey(kind);
            if (!dictionary.isDictionary()) continue;
            dictionary = resources.replaceKeyAndGetNew(kind, dictionary.shallowCopy());
            dictionaries.push_back(dictionary);
            for (const std::string& key : dictionary.getKeys()) known.insert(key);
        }
        for (const std::string& name : used->filtered) {
            if (known.count(name) == 0) return true;
        }
    }
    for (QPDFObjectHandle& dictionary : dictionaries) {
        for (const std::string& key : dictionary.getKeys()) {
            if (used->all.count(key) == 0) dictionary.removeKey(key);
        }
    }
    return true;
}

}  // namespace

void remove_unreferenced_resources(QPDF& pdf) {
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        if (!removed_quickly(pdf, page)) page.removeUnreferencedResources();
    }
}

}  // namespace vellumark
