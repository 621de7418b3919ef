// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

namespace vellumark {

// The one error type of the program. Library wrappers translate their library's errors into it;
// its text is shown to the user as the failure's description, so it names the file involved.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& description) : std::runtime_error(description.toStdString()) {}

    QString description() const { return QString::fromUtf8(what()); }
};

}  // namespace vellumark
