// SPDX-License-Identifier: GPL-3.0-or-later
#include "corpus_sweep.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>

namespace vellumark::testing {

// Runs the probe once in a process of its own, so a crash or hang there ends as a result here and
// not as the end of the caller.
ProbeRun run_probe(const QStringList& arguments, const QString& temp_folder, int time_limit_ms) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temp_folder);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    probe.start(QStringLiteral(VELLUMARK_PDF_PROBE), arguments);

    ProbeRun run;
    if (!probe.waitForFinished(time_limit_ms)) {
        // The second wait lets the killed process finish before its output is read below.
        probe.kill();
        probe.waitForFinished();
        run.end = ProbeRun::End::TimedOut;
    } else if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        // A normal exit with a nonzero code counts as a crash too; the code is kept for the
        // caller.
        run.end = ProbeRun::End::Crashed;
        run.exit_code = probe.exitCode();
    }
    run.elapsed_ms = clock.elapsed();
    run.error_tail = QString::fromLocal8Bit(probe.readAllStandardError().right(300));
    // Output is read however the run ended, so a line printed before a crash or timeout still
    // counts. Both markers are six bytes long, hence mid(6), and a repeated marker overwrites the
    // earlier object.
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        if (line.startsWith("PROBE ")) {
            run.outcome = QJsonDocument::fromJson(line.mid(6)).object();
            run.has_outcome = true;
        } else if (line.startsWith("CHECK ")) {
            run.check = QJsonDocument::fromJson(line.mid(6)).object();
            run.has_check = true;
        }
    }
    return run;
}

}  // namespace vellumark::testing
