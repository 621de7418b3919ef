// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

// Text constants for the application's name, organisation and window titles; being inline, each is
// one object shared by every including source file.
inline const QString APP_NAME = QStringLiteral("Vellumark");
inline const QString ORG_NAME = QStringLiteral("Orrindale Software");

inline const QString UNTITLED_TITLE = QStringLiteral("Vellumark -  PDF Editor - Untitled");
inline const QString TITLE_PREFIX = QStringLiteral("Vellumark - ");

}  // namespace vellumark
