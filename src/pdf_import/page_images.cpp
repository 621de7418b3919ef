// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/page_images.h"

#include "pdf_import/content_names.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <deque>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <set>

namespace vellumark {

namespace {

// The quick reading cannot settle the page: qpdf must.
struct ForQpdf {};

// What qpdf's removal of unreferenced resources leaves of one page's or form's XObjects.
struct Pruning {
    bool pruned = false;              // false: it leaves them all
    std::set<std::string> kept = {};  // when pruned
};

std::set<std::string> keys_of(QPDFObjectHandle resources, const char* kind) {
    if (!resources.isDictionary()) return {};
    QPDFObjectHandle dictionary = resources.getKey(kind);
    return dictionary.isDictionary() ? dictionary.getKeys() : std::set<std::string>{};
}

QPDFObjectHandle resources_of(QPDFObjectHandle holder) {
    return QPDFPageObjectHelper(holder).getAttribute("/Resources", false);
}

// Reads the page as qpdf's externalizeInlineImages and removeUnreferencedResources would leave
// it, without changing it. Throws ForQpdf where it cannot be sure.
class QuickReading {
public:
    explicit QuickReading(QPDF& pdf) : pdf_(pdf) {}

    DrawnImages images(QPDFObjectHandle page) {
        // The removal: every form met breadth first from the page, the page's XObjects all
        // there, each form pruned as it is met (so that a form it no longer names is not met),
        // then the page itself, unless a form could not be pruned.
        walk(page, [this](const std::string&, QPDFObjectHandle object) {
            if (object.isFormXObject()) form_pruning(object);
        });
        if (!any_form_failed_) page_pruning_ = pruning(page, true);
        DrawnImages images;
        std::set<QPDFObjGen> listed;
        walk(page, [&](const std::string& key, QPDFObjectHandle object) {
            if (object.isImage(false) &&
                (!object.isIndirect() || listed.insert(object.getObjGen()).second)) {
                images.emplace_back(key, object);
            }
        });
        return images;
    }

private:
    // Calls `visit` for each XObject breadth first from `page`, with what each holder's pruning
    // (so far) leaves of it.
    template <typename Visit>
    void walk(QPDFObjectHandle page, Visit visit) {
        std::set<QPDFObjGen> seen;
        std::deque<QPDFObjectHandle> queue{page};
        while (!queue.empty()) {
            QPDFObjectHandle holder = queue.front();
            queue.pop_front();
            if (!seen.insert(holder.getObjGen()).second) continue;
            QPDFObjectHandle resources = resources_of(holder);
            if (!resources.isDictionary() || !resources.hasKey("/XObject")) continue;
            QPDFObjectHandle xobjects = resources.getKey("/XObject");
            if (!xobjects.isDictionary()) continue;
            const Pruning* pruned = holder.getObjGen() == page.getObjGen()
                                        ? (page_pruning_ ? &*page_pruning_ : nullptr)
                                        : &form_pruning(holder);
            for (const std::string& key : xobjects.getKeys()) {
                if (pruned && pruned->pruned && !pruned->kept.count(key)) continue;
                QPDFObjectHandle object = xobjects.getKey(key);
                visit(key, object);
                if (object.isFormXObject()) queue.push_back(object);
            }
        }
    }

    const Pruning& form_pruning(QPDFObjectHandle form) {
        auto found = forms_.find(form.getObjGen());
        if (found == forms_.end()) {
            found = forms_.emplace(form.getObjGen(), pruning(form, false)).first;
            if (!found->second.pruned) any_form_failed_ = true;
        }
        return found->second;
    }

    // qpdf's decision for one page or form: a name of a font or an XObject that its content
    // uses but its resources lack leaves everything in place (and, from a form, keeps that name
    // in the page); otherwise only the XObjects that the content names stay.
    Pruning pruning(QPDFObjectHandle holder, bool is_page) {
        const ContentNames names = content_names_of(holder, is_page);
        QPDFObjectHandle resources = resources_of(holder);
        std::set<std::string> known = keys_of(resources, "/Font");
        known.merge(keys_of(resources, "/XObject"));
        bool unresolved_here = false;
        for (const std::set<std::string>* used : {&names.fonts, &names.xobjects}) {
            for (const std::string& name : *used) {
                if (known.count(name)) continue;
                unresolved_.insert(name);
                unresolved_here = true;
            }
        }
        if (unresolved_here && resources.isDictionary()) return {};
        Pruning result{true};
        for (const std::string& key : keys_of(resources, "/XObject")) {
            if ((is_page && unresolved_.count(key)) || names.all.count(key))
                result.kept.insert(key);
        }
        return result;
    }

    ContentNames content_names_of(QPDFObjectHandle holder, bool is_page) {
        std::optional<ContentNames> names = content_names(content_of(holder, is_page));
        if (!names) throw ForQpdf{};
        return std::move(*names);
    }

    // The decoded content, a page's streams joined by line feeds, as qpdf parses it. Any
    // warning while decoding would keep qpdf from pruning: qpdf decides then.
    std::string content_of(QPDFObjectHandle holder, bool is_page) {
        std::vector<QPDFObjectHandle> streams{holder};
        if (is_page) {
            QPDFObjectHandle contents = holder.getKey("/Contents");
            if (contents.isStream()) {
                streams = {contents};
            } else if (contents.isArray()) {
                streams = contents.getArrayAsVector();
            } else if (contents.isNull()) {
                streams.clear();
            } else {
                throw ForQpdf{};
            }
        }
        std::string data;
        const size_t warnings = pdf_.numWarnings();
        for (QPDFObjectHandle& stream : streams) {
            if (!stream.isStream()) throw ForQpdf{};
            data += '\n';
            Pl_String sink("content", nullptr, data);
            if (!stream.pipeStreamData(&sink, 0, qpdf_dl_specialized)) throw ForQpdf{};
        }
        if (pdf_.numWarnings() != warnings) throw ForQpdf{};
        return data;
    }

    QPDF& pdf_;
    std::map<QPDFObjGen, Pruning> forms_;
    bool any_form_failed_ = false;
    std::optional<Pruning> page_pruning_;  // set once the forms are done
    std::set<std::string> unresolved_;     // from forms without resources of their own
};

}  // namespace

DrawnImages drawn_images(QPDF& pdf, QPDFPageObjectHelper& page) {
    try {
        return QuickReading(pdf).images(page.getObjectHandle());
    } catch (const ForQpdf&) {
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // qpdf says so itself, in its own words.
    }
    return drawn_images_by_qpdf(page);
}

DrawnImages drawn_images_by_qpdf(QPDFPageObjectHelper& page) {
    // Resources inherited from the page tree become each page's own first (once for the
    // document), so that pruning the unused ones of one page leaves the other pages' alone.
    QPDFPageDocumentHelper(*page.getObjectHandle().getOwningQPDF()).pushInheritedAttributesToPage();
    page.externalizeInlineImages();
    page.removeUnreferencedResources();
    DrawnImages images;
    std::set<QPDFObjGen> seen;
    page.forEachXObject(
        true,
        [&](QPDFObjectHandle& object, QPDFObjectHandle&, const std::string& key) {
            if (object.isIndirect() && !seen.insert(object.getObjGen()).second) return;
            images.emplace_back(key, object);
        },
        [](QPDFObjectHandle object) { return object.isImage(false); });
    return images;
}

}  // namespace vellumark
