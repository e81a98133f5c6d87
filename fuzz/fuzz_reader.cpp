// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration-file reader on arbitrary file contents: it never fails on a file that opens
// (always three points), and six values laid out as the wizard writes them come back exactly,
// whatever their values.

#include "Orv/Tools.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Both rounds of a run go through one scratch file, whose name carries the process id so that
// fuzzers running side by side keep apart. The raw input is written and read first; then, from 24
// bytes up, its first six int32 are written as text and read back. A failed check aborts, which
// the fuzzer records as a crash.
const QString& path()
{
    static const QString p = QDir::tempPath() + QStringLiteral("/orvane-fuzz-reader-") +
                             QString::number(getpid()) + QStringLiteral(".orv");
    return p;
}

void write(const QByteArray& bytes)
{
    // Closed, and so flushed, on return, before getPoints() opens the path.
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path()));
        std::abort();
    }
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "reader: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    write(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    // Holds for an empty input too, which leaves an empty file.
    if (Orv::Tools::Divers::getPoints(path()).size() != 3)
        fail("a file that opens did not give three points");

    if (size >= 6 * sizeof(int32_t)) {
        int32_t v[6];
        // Copied because data may not be aligned for int32_t.
        std::memcpy(v, data, sizeof v);
        QByteArray line;
        for (int i = 0; i < 6; ++i) {
            line += QByteArray::number(v[i]);
            // 1 to 6 give "1 2 3 4 5 6" and a newline.
            line += i < 5 ? ' ' : '\n';
        }
        write(line);
        const QVector<QPoint> back = Orv::Tools::Divers::getPoints(path());
        if (back.size() != 3)
            fail("a written line did not give three points");
        // Pair 2 is v[4] and v[5].
        for (int k = 0; k < 3; ++k) {
            if (back[k].x() != v[2 * k] || back[k].y() != v[2 * k + 1]) {
                std::fprintf(stderr, "line \"%s\": pair %d read as %d %d\n",
                             line.trimmed().constData(), k, back[k].x(), back[k].y());
                fail("a written value did not come back");
            }
        }
    }
    return 0;
}
