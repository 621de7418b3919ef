// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/engine_loader.h"

#include "pdf_import/layout_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace vellumark {

// Names the engine's plugin file and tries it in one folder after another until a plugin yields a
// LayoutEngine.
QString engine_module_file_name() { return QStringLiteral("libvellumark_mupdf.so"); }

LayoutEngine* load_layout_engine(const QStringList& folders) {
    for (const QString& folder : folders) {
        // QDir takes an empty path for the current directory, which would then be searched too.
        if (folder.isEmpty()) continue;
        const QString path = QDir(folder).filePath(engine_module_file_name());
        if (!QFileInfo(path).isFile()) continue;
        QPluginLoader loader(path);
        if (auto* engine = qobject_cast<LayoutEngine*>(loader.instance())) return engine;
        loader.unload();
    }
    return nullptr;
}

}  // namespace vellumark
