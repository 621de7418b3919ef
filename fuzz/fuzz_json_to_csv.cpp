// SPDX-License-Identifier: GPL-3.0-or-later
// JSON to CSV on arbitrary bytes: it refuses as "not valid JSON" exactly the texts that the
// JSON library's own validator refuses (after the NUL check that precedes the parse).
#include "common/failure.h"
#include "fuzz_support.h"
#include "textconv/json_to_csv.h"

#include <nlohmann/json.hpp>

namespace vellumark::fuzz {

void fuzz_one(const QByteArray& input) {
    const bool is_json =
        !input.contains('\0') && nlohmann::ordered_json::accept(input.begin(), input.end());
    try {
        const QByteArray csv = json_to_csv(input);
        require(is_json, "text that is not JSON converted");
        require(csv == input || csv.endsWith("\r\n"), "CSV without a final record end");
    } catch (const Failure& failure) {
        const bool refused_as_text =
            failure.description().startsWith(QStringLiteral("the text is not valid JSON"));
        require(refused_as_text != is_json, "valid JSON refused as text, or the reverse");
    }
}

}  // namespace vellumark::fuzz
