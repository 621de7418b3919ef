// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/test_files.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vellumark::testing {

// One run of pdf_probe.
struct ProbeRun {
    enum class End { Finished, Crashed, TimedOut };
    End end = End::Finished;
    int exit_code = 0;
    QJsonObject outcome;  // the PROBE line: how the handler ended; empty when never printed
    QJsonObject check;    // the CHECK line: the words of its outputs; empty when never printed
    bool has_outcome = false;
    bool has_check = false;
    QString error_tail;  // the end of what it wrote to standard error
    qint64 elapsed_ms = 0;
};

// Runs pdf_probe with `arguments`, offscreen, with `temp_folder` as its temporary folder; kills it
// after `time_limit_ms`. Callable from any thread.
ProbeRun run_probe(const QStringList& arguments, const QString& temp_folder, int time_limit_ms);

}  // namespace vellumark::testing
