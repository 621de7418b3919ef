// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace vellumark {

class LayoutEngine;

// File name of the engine module, without folder ("libvellumark_mupdf.so" on Linux).
QString engine_module_file_name();

// Looks for the engine module in `folders`, in order, and returns the first that loads and
// offers a LayoutEngine, or nullptr. Silent: a missing or broken module is no error. The engine
// belongs to its module, which stays loaded until the program ends.
LayoutEngine* load_layout_engine(const QStringList& folders);

}  // namespace vellumark
