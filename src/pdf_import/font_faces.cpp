// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/font_faces.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vellumark {

namespace {

enum class Kind { Sans, Serif, Mono };

// Faces of each kind that the program's packages install, in order of preference.
QStringList kind_faces(Kind kind) {
    switch (kind) {
        case Kind::Serif:
            return {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"),
                    QStringLiteral("Noto Serif")};
        case Kind::Mono:
            return {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                    QStringLiteral("Noto Sans Mono")};
        case Kind::Sans:
            break;
    }
    return {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
            QStringLiteral("Noto Sans")};
}

// A name as it is compared: letters and digits in lower case, so that "Times New Roman",
// "TimesNewRoman" and "Times-New-Roman," are one.
QString folded(const QString& name) {
    QString out;
    for (const QChar c : name) {
        if (c.isLetterOrNumber()) out += c.toLower();
    }
    return out;
}

struct MetricFaces {
    const char* prefix;  // of the folded family
    Kind kind;
    QStringList faces;  // the original where it may be installed, then its metric twin
};

// Longer prefixes first, where one begins another.
const std::vector<MetricFaces>& metric_faces() {
    static const std::vector<MetricFaces> table = {
        {"arialnarrow",
         Kind::Sans,
         {QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow")}},
        {"arial", Kind::Sans, {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}},
        {"helvetica", Kind::Sans, {QStringLiteral("Liberation Sans")}},
        {"nimbussan", Kind::Sans, {QStringLiteral("Liberation Sans")}},
        {"timesnewroman",
         Kind::Serif,
         {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")}},
        {"times", Kind::Serif, {QStringLiteral("Liberation Serif")}},
        {"nimbusrom", Kind::Serif, {QStringLiteral("Liberation Serif")}},
        {"couriernew",
         Kind::Mono,
         {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")}},
        {"courier", Kind::Mono, {QStringLiteral("Liberation Mono")}},
        {"nimbusmon", Kind::Mono, {QStringLiteral("Liberation Mono")}},
        {"calibri", Kind::Sans, {QStringLiteral("Calibri"), QStringLiteral("Carlito")}},
        {"cambria", Kind::Serif, {QStringLiteral("Cambria"), QStringLiteral("Caladea")}},
    };
    return table;
}

// Latin Modern comes in design sizes, each a family of its own ("LM Roman 10").
struct ModernShape {
    QString family_stem;  // "LM Roman"
    QString whole_family;
    Kind kind;
    std::vector<int> sizes;
};

const ModernShape ROMAN{QStringLiteral("LM Roman"),
                        QStringLiteral("Latin Modern Roman"),
                        Kind::Serif,
                        {5, 6, 7, 8, 9, 10, 12, 17}};
const ModernShape SANS{
    QStringLiteral("LM Sans"), QStringLiteral("Latin Modern Sans"), Kind::Sans, {8, 9, 10, 12, 17}};
const ModernShape MONO{
    QStringLiteral("LM Mono"), QStringLiteral("Latin Modern Mono"), Kind::Mono, {8, 9, 10, 12}};
const ModernShape MATH{QStringLiteral("Latin Modern Math"), QString(), Kind::Serif, {}};

// The shape letters of the Computer Modern fonts (CMR10, CMSS10, CMTT9) and of their EC and
// cm-super forms (ECRM1000, SFRM1095); letters not listed leave the name unrecognised.
const ModernShape* modern_shape(const QString& series, const QString& letters) {
    static const QSet<QString> CM_ROMAN = {
        QStringLiteral("r"),   QStringLiteral("bx"),   QStringLiteral("ti"),
        QStringLiteral("sl"),  QStringLiteral("bxti"), QStringLiteral("bxsl"),
        QStringLiteral("mi"),  QStringLiteral("mib"),  QStringLiteral("csc"),
        QStringLiteral("b"),   QStringLiteral("u"),    QStringLiteral("dunh"),
        QStringLiteral("fib"), QStringLiteral("ff"),   QStringLiteral("fi"),
    };
    static const QSet<QString> CM_SANS = {
        QStringLiteral("ss"),   QStringLiteral("ssbx"), QStringLiteral("ssi"),
        QStringLiteral("ssdc"), QStringLiteral("ssq"),  QStringLiteral("ssqi"),
    };
    static const QSet<QString> CM_MONO = {QStringLiteral("tt"), QStringLiteral("sltt"),
                                          QStringLiteral("itt"), QStringLiteral("tcsc")};
    static const QSet<QString> CM_MATH = {QStringLiteral("sy"), QStringLiteral("ex"),
                                          QStringLiteral("bsy")};
    static const QSet<QString> EC_ROMAN = {
        QStringLiteral("rm"), QStringLiteral("bx"), QStringLiteral("ti"), QStringLiteral("bi"),
        QStringLiteral("sl"), QStringLiteral("bl"), QStringLiteral("cc"), QStringLiteral("sc"),
        QStringLiteral("xc"), QStringLiteral("oc"), QStringLiteral("rb"), QStringLiteral("ui"),
        QStringLiteral("dh"),
    };
    static const QSet<QString> EC_SANS = {QStringLiteral("ss"), QStringLiteral("si"),
                                          QStringLiteral("sx"), QStringLiteral("so")};
    static const QSet<QString> EC_MONO = {QStringLiteral("tt"), QStringLiteral("it"),
                                          QStringLiteral("st"), QStringLiteral("tc")};
    if (series == QStringLiteral("cm")) {
        if (CM_ROMAN.contains(letters)) return &ROMAN;
        if (CM_SANS.contains(letters)) return &SANS;
        if (CM_MONO.contains(letters)) return &MONO;
        if (CM_MATH.contains(letters)) return &MATH;
        return nullptr;
    }
    if (EC_ROMAN.contains(letters)) return &ROMAN;
    if (EC_SANS.contains(letters)) return &SANS;
    if (EC_MONO.contains(letters)) return &MONO;
    return nullptr;
}

// Latin Modern faces for a Computer Modern name, at the design size nearest to the font's.
std::optional<std::pair<Kind, QStringList>> modern_faces(const QString& name) {
    static const QRegularExpression PATTERN(QStringLiteral("^(cm|ec|sf)([a-z]+)(\\d+)$"));
    const QRegularExpressionMatch match = PATTERN.match(name);
    if (!match.hasMatch()) return std::nullopt;
    const ModernShape* shape = modern_shape(match.captured(1), match.captured(2));
    if (!shape) return std::nullopt;
    QStringList faces;
    if (!shape->sizes.empty()) {
        // CM names give the size in points, EC and cm-super ones in hundredths (1095: 10.95).
        const QString digits = match.captured(3);
        const double size =
            match.captured(1) == QStringLiteral("cm") ? digits.toDouble() : digits.toDouble() / 100;
        const int nearest = *std::min_element(
            shape->sizes.begin(), shape->sizes.end(),
            [size](int a, int b) { return std::abs(a - size) < std::abs(b - size); });
        faces << QStringLiteral("%1 %2").arg(shape->family_stem).arg(nearest)
              << shape->whole_family;
    } else {
        faces << shape->family_stem;
    }
    return std::make_pair(shape->kind, faces);
}

bool contains_any(const QString& name, std::initializer_list<const char*> marks) {
    return std::any_of(marks.begin(), marks.end(),
                       [&](const char* mark) { return name.contains(QLatin1String(mark)); });
}

// The kind a name or the flags tell; a word in the name outweighs the flags.
Kind kind_of(const QString& name, std::optional<int> flags) {
    const int bits = flags.value_or(0);
    if (contains_any(name, {"mono", "courier", "typewriter", "consol"}) || (bits & MONO_FLAG)) {
        return Kind::Mono;
    }
    if (contains_any(name, {"sans", "gothic", "grotesk"})) return Kind::Sans;
    if (contains_any(name, {"serif", "roman", "mincho"}) || (bits & SERIF_FLAG)) {
        return Kind::Serif;
    }
    return Kind::Sans;
}

// The installed families by their folded names, read once.
const QHash<QString, QString>& installed_families() {
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> families;
        for (const QString& family : QFontDatabase::families()) {
            const QString key = folded(family);
            if (!families.contains(key)) families.insert(key, family);
        }
        return families;
    }();
    return index;
}

}  // namespace

QStringList stand_in_faces(const QString& family, std::optional<int> flags) {
    if (family.isEmpty() || QFontDatabase::hasFamily(family)) return {};
    const QString name = folded(family);
    QStringList candidates;
    // The same family under another spelling, or without the style its PostScript name adds.
    const auto& installed = installed_families();
    for (const QString& spelling : {name, folded(family.section(u'-', 0, 0))}) {
        if (const auto it = installed.find(spelling); it != installed.end()) candidates << *it;
    }

    std::optional<Kind> kind;
    for (const MetricFaces& entry : metric_faces()) {
        if (name.startsWith(QLatin1String(entry.prefix))) {
            candidates << entry.faces;
            kind = entry.kind;
            break;
        }
    }
    if (!kind) {
        if (const auto modern = modern_faces(name)) {
            candidates << modern->second;
            kind = modern->first;
        }
    }
    candidates << kind_faces(kind.value_or(kind_of(name, flags)));

    QStringList faces;
    for (const QString& candidate : candidates) {
        if (!faces.contains(candidate) && QFontDatabase::hasFamily(candidate)) faces << candidate;
    }
    return faces;
}

void substitute_stand_in_faces(const QString& family, std::optional<int> flags) {
    // Substitutions are the toolkit's, per family and for the whole run: set up once.
    static QSet<QString> met;
    if (family.isEmpty() || met.contains(family)) return;
    met.insert(family);
    const QStringList faces = stand_in_faces(family, flags);
    if (!faces.isEmpty()) QFont::insertSubstitutions(family, faces);
}

}  // namespace vellumark
