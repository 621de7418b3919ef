// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vellumark {

// Font flags of a span beyond bold and italic: what the engine knows of the font's kind.
inline constexpr int SERIF_FLAG = 4;
inline constexpr int MONO_FLAG = 8;

// The installed families, best first, in which to show text whose PDF font has the family
// `family` (as the font-name rule gives it) and the span flags `flags`: the family under another
// spelling ("DejaVuSans" is "DejaVu Sans"), else a metric-compatible face (ArialMT: Liberation
// Sans; CMR10: LM Roman 10), then faces of the font's kind, serif, sans or monospaced, as the
// name or the flags tell it (sans when neither does). Only families the font database holds, so
// that no system default decides; empty when `family` itself is installed.
QStringList stand_in_faces(const QString& family, std::optional<int> flags);

// Lets the toolkit show and print `family`, wherever it is not installed, in its stand-in faces
// (QFont substitutions), so that a format can keep the PDF's family. Set up the first time a
// family is met, for the rest of the run, with the flags it is first met with; afterwards a call
// is one lookup. GUI thread only.
void substitute_stand_in_faces(const QString& family, std::optional<int> flags);

}  // namespace vellumark
