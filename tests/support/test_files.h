// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace vellumark::testing {

// The whole content of `path`, or an empty array when it cannot be read.
QByteArray read_bytes(const QString& path);
// Makes `bytes` the whole content of `path`. A fixture that cannot be written leaves nothing
// worth testing, so that ends the run.
void write_bytes(const QString& path, const QByteArray& bytes);

}  // namespace vellumark::testing
