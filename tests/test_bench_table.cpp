// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark table of scripts/run-benchmarks.sh, built from what the programs write: each
// benchmark program of bench/ is stood in for by a small script that writes a given Google
// Benchmark JSON file, and the table's lines are checked column by column.

#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// One benchmark run as Google Benchmark writes it; extra holds counters and other keys.
struct Run {
    // The full benchmark name with its run options, such as
    // search/program/640/480/0/min_time:2.000/manual_time; the expected table labels are what is
    // left of it.
    QString name;
    double realTime;
    QString unit;
    // Values are raw JSON text, copied without quotes by json(), so a string must bring its own:
    // "\"no display\"" but plain true or 0.
    QList<QPair<QString, QString>> extra;
};

// Writes the runs in the order given, inside a context that has a nested array. An empty list
// still gives a whole document with no benchmarks, which table() uses for programs the fixture
// does not name. The indentation and the closing lines matter: fixture() finds the end of the list
// by their exact text.
QByteArray json(const QList<Run>& runs)
{
    QByteArray out = "{\n  \"context\": {\n    \"date\": \"today\",\n    \"caches\": [\n"
                     "      {\n        \"type\": \"Data\",\n        \"size\": 49152\n      }\n"
                     "    ],\n    \"library_build_type\": \"release\"\n  },\n"
                     "  \"benchmarks\": [\n";
    for (int i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        out += "    {\n      \"name\": \"" + r.name.toUtf8() + "\",\n";
        out += "      \"run_name\": \"" + r.name.toUtf8() + "\",\n";
        out += "      \"run_type\": \"iteration\",\n      \"iterations\": 3,\n";
        for (const auto& kv : r.extra)
            out += "      \"" + kv.first.toUtf8() + "\": " + kv.second.toUtf8() + ",\n";
        // Scientific notation with 16 decimals, so 200 is written 2.0000000000000000e+02 and the
        // script has to read exponents.
        out += "      \"real_time\": " + QByteArray::number(r.realTime, 'e', 16) + ",\n";
        out += "      \"cpu_time\": 1.0e+00,\n      \"time_unit\": \"" + r.unit.toUtf8() + "\"\n";
        // JSON allows no comma after the last element, so only the runs before it get one.
        out += i + 1 < runs.size() ? "    },\n" : "    }\n";
    }
    return out + "  ]\n}\n";
}

// The table's line for a figure, split into its columns (the label holds no spaces).
QStringList columns(const QStringList& table, const QString& label)
{
    // The space after the label makes the match whole: detection/640/480 cannot pick up a longer
    // label that merely starts the same way. With no such line the result is an empty list.
    for (const QString& line : table) {
        if (line.startsWith(label + QLatin1Char(' ')))
            return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return {};
}

// Finds a counter's line under one figure. Figure lines start in the first column and their
// counters are indented by two spaces, so the same counter name under another figure is not taken.
QStringList counterColumns(const QStringList& table, const QString& label, const QString& counter)
{
    bool inFigure = false;
    for (const QString& line : table) {
        // Each unindented line opens a new figure, which also ends the one before it.
        if (!line.startsWith(QLatin1Char(' ')))
            inFigure = line.startsWith(label + QLatin1Char(' '));
        else if (inFigure && line.startsWith(QStringLiteral("  ") + counter + QLatin1Char(' ')))
            return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return {};
}

} // namespace

// The script runs once, in initTestCase, on the output of fixture(); the cases then only read
// lignes. A change to the fixture can therefore alter the expected values of several cases.
class TestBenchTable : public QObject {
    Q_OBJECT

private:
    // Runs the script on a build whose benchmark programs write the given files (programs
    // not named write no benchmark); gives the table's lines below the header rule, or says
    // what went wrong.
    static QString table(const QMap<QString, QByteArray>& outputs, QStringList* lues)
    {
        const QString source = qEnvironmentVariable("ORVANE_SOURCE_DIR");
        if (source.isEmpty())
            return QStringLiteral("ORVANE_SOURCE_DIR is not set: run through ctest");
        // Removed with its contents when table() returns, by which time the script has ended and
        // its output has been read.
        QTemporaryDir build;
        if (!build.isValid() || !QDir(build.path()).mkdir(QStringLiteral("bench")))
            return QStringLiteral("no build directory");
        const QStringList programs = QDir(source + QStringLiteral("/bench"))
                                         .entryList({QStringLiteral("bench_*.cpp")}, QDir::Files);
        for (const QString& cpp : programs) {
            // Drops ".cpp": bench_search.cpp gives bench_search, the key looked up in outputs.
            const QString name = cpp.chopped(4);
            const QString data = build.filePath(name + QStringLiteral(".json"));
            QFile d(data);
            if (!d.open(QIODevice::WriteOnly) || d.write(outputs.value(name, json({}))) < 0)
                return QStringLiteral("cannot write ") + data;
            d.close();
            QFile p(build.filePath(QStringLiteral("bench/") + name));
            if (!p.open(QIODevice::WriteOnly))
                return QStringLiteral("cannot write ") + p.fileName();
            p.write("#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --benchmark_out=*) cp '" +
                    QFile::encodeName(data) + "' \"${a#--benchmark_out=}\";; esac; done\n");
            // Must come before the script runs: Linux refuses to execute a file that is still open
            // for writing.
            p.close();
            p.setPermissions(p.permissions() | QFileDevice::ExeOwner);
        }
        QProcess script;
        script.start(source + QStringLiteral("/scripts/run-benchmarks.sh"), {build.path()});
        // The wait is also false when the script could not start or took over 60 seconds; the exit
        // code is read only once it has finished.
        if (!script.waitForFinished(60000) || script.exitCode() != 0)
            return QStringLiteral("script failed: ") +
                   QString::fromLocal8Bit(script.readAllStandardError());
        const QStringList lines = QString::fromUtf8(script.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The rule is a line of exactly 110 dashes. Without it every line is kept, heading
        // included, and eachFigureOnce then sees lines it does not expect.
        const int rule = lines.indexOf(QString(110, QLatin1Char('-')));
        *lues = rule < 0 ? lines : lines.mid(rule + 1);
        // An empty string means success; any other text is the reason initTestCase reports.
        return QString();
    }

    // The one run of the script that every case below reads.
    QStringList lignes;

private slots:
    void initTestCase()
    {
        const QString erreur = table(fixture(), &lignes);
        QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
        QVERIFY(!lignes.isEmpty());
    }

    // Expected columns are label, unit, program's time, reference's time, ratio and an optional
    // note. The ratio is reference over program, so above 1 the program is faster.
    void figuresFromNames_data()
    {
        QTest::addColumn<QString>("figure");
        QTest::addColumn<QStringList>("expected");

        // The reference is search/640/480, without the final /0 of the program's figure; 2500 / 10
        // gives 250.0x.
        QTest::newRow("reference named by a prefix, run options dropped")
            << "search/640/480/0"
            << QStringList{"search/640/480/0", "ms", "10", "2500", "250.0x", "identical"};
        // rotation:1 looks like a run option such as iterations:1 but belongs to the label and
        // must stay. 3500 / 200 gives 17.5x, and identical at 0 becomes DIFFERENT.
        QTest::newRow("own arguments match their reference")
            << "conversion/640x480/rotation:1"
            << QStringList{
                   "conversion/640x480/rotation:1", "us", "200", "3500", "17.5x", "DIFFERENT"};
        QTest::newRow("no reference")
            << "search/noise/1280/720/1"
            << QStringList{"search/noise/1280/720/1", "ms", "63", "-", "-"};
        // The label keeps the word reference, and its time stands in the program's column.
        QTest::newRow("reference without its program")
            << "detection/reference/320/240"
            << QStringList{"detection/reference/320/240", "us", "700", "-", "-"};
        // The 10 s recorded with the error must not appear. The message fills two columns here
        // because the line is split at spaces.
        QTest::newRow("failed run")
            << "tray/idle"
            << QStringList{"tray/idle", "s", "-", "-", "-", "FAILED:", "no", "display"};
        // 0.3 is the median aggregate, not the single run's 0.9 or the mean of 5; 0.75 / 0.3 gives
        // 2.5x.
        QTest::newRow("repetitions show the median")
            << "detection/640/480" << QStringList{"detection/640/480", "us", "0.3", "0.75", "2.5x"};
    }

    void figuresFromNames()
    {
        QFETCH(QString, figure);
        QFETCH(QStringList, expected);
        const QStringList& lines = lignes;
        QCOMPARE(columns(lines, figure), expected);
    }

    // Counters follow their figure, with a unit read from their name and the reference's value
    // of the same counter; "identical" is a note, not a line.
    void countersFollowTheirFigure_data()
    {
        QTest::addColumn<QString>("figure");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QStringList>("expected");
        // 0.0625 / 10 is 0.00625, which one decimal shows as 0.0x.
        QTest::newRow("memory") << "search/640/480/0"
                                << "peak_MB"
                                << QStringList{"peak_MB", "MB", "10", "0.0625", "0.0x"};
        // The unit "% core" holds a space, so it takes two columns.
        QTest::newRow("percent") << "tracking"
                                 << "cpu_percent"
                                 << QStringList{"cpu_percent", "%", "core", "2", "12", "6.0x"};
        // The ratio is still reference over program: 14 / 15 gives 0.9x, although for a rate the
        // higher figure is the better one.
        QTest::newRow("rate") << "tracking"
                              << "frames_per_s"
                              << QStringList{"frames_per_s", "/s", "15", "14", "0.9x"};
        QTest::newRow("milliseconds in the middle")
            << "detection/640/480"
            << "cpu_ms_per_frame" << QStringList{"cpu_ms_per_frame", "ms", "0.4", "7", "17.5x"};
        // The program's median is 0, so there is no ratio to 85 and a dash takes its place.
        QTest::newRow("plain count")
            << "detection/640/480"
            << "allocs_per_frame" << QStringList{"allocs_per_frame", "count", "0", "85", "-"};
        QTest::newRow("identical is no line") << "conversion/640x480/rotation:1"
                                              << "identical" << QStringList{};
    }

    void countersFollowTheirFigure()
    {
        QFETCH(QString, figure);
        QFETCH(QString, counter);
        QFETCH(QStringList, expected);
        const QStringList& lines = lignes;
        QCOMPARE(counterColumns(lines, figure, counter), expected);
    }

    // A reference shown beside its program figure is not shown again on its own, and the
    // context's nested keys do not become counters.
    void eachFigureOnce()
    {
        const QStringList& lines = lignes;
        QStringList figures;
        for (const QString& line : lines) {
            if (!line.startsWith(QLatin1Char(' ')))
                figures << line.section(QLatin1Char(' '), 0, 0);
        }
        // The order is compared too. Eleven runs, aggregates aside, give seven figures, since four
        // references are shown beside their program.
        QCOMPARE(figures, (QStringList{"conversion/640x480/rotation:1", "detection/640/480",
                                       "detection/reference/320/240", "search/640/480/0",
                                       "search/noise/1280/720/1", "tracking", "tray/idle"}));
        // "size" is a key of the cache entry that json() puts in the context.
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QStringLiteral("size")), qPrintable(line));
    }

private:
    // Keys are the program names without extension, as table() looks them up.
    static QMap<QString, QByteArray> fixture()
    {
        using Extra = QList<QPair<QString, QString>>;
        QMap<QString, QByteArray> out;
        out[QStringLiteral("bench_conversion")] = json({
            {"conversion/program/640x480/rotation:1", 200, "us", Extra{{"identical", "0"}}},
            {"conversion/reference/640x480/rotation:1", 3500, "us", Extra{{"identical", "0"}}},
        });
        // The values of 0.9 and 9 are there to be passed over: the medians added below must
        // replace them.
        QByteArray detection = json({
            {"detection/program/640/480/real_time", 0.9, "us",
             Extra{{"cpu_ms_per_frame", "9"}, {"allocs_per_frame", "9"}}},
            {"detection/reference/640/480/real_time", 0.75, "us",
             Extra{{"cpu_ms_per_frame", "7"}, {"allocs_per_frame", "85"}}},
            {"detection/reference/320/240/real_time", 700, "us", Extra{}},
        });
        // Aggregates after the repetitions they summarise, in Google Benchmark's order; only the
        // median is shown.
        const QByteArray aggregates =
            "    {\n      \"name\": \"detection/program/640/480/real_time_mean\",\n"
            "      \"run_name\": \"detection/program/640/480/real_time\",\n"
            "      \"run_type\": \"aggregate\",\n      \"aggregate_name\": \"mean\",\n"
            "      \"real_time\": 5.0e+00,\n      \"time_unit\": \"us\",\n"
            "      \"cpu_ms_per_frame\": 5.0e+00,\n      \"allocs_per_frame\": 5.0e+00\n"
            "    },\n"
            "    {\n      \"name\": \"detection/program/640/480/real_time_median\",\n"
            "      \"run_name\": \"detection/program/640/480/real_time\",\n"
            "      \"run_type\": \"aggregate\",\n      \"aggregate_name\": \"median\",\n"
            "      \"real_time\": 3.0e-01,\n      \"time_unit\": \"us\",\n"
            "      \"cpu_ms_per_frame\": 4.0e-01,\n      \"allocs_per_frame\": 0.0e+00\n"
            "    },\n"
            "    {\n      \"name\": \"detection/program/640/480/real_time_stddev\",\n"
            "      \"run_name\": \"detection/program/640/480/real_time\",\n"
            "      \"run_type\": \"aggregate\",\n      \"aggregate_name\": \"stddev\",\n"
            "      \"real_time\": 1.0e-01,\n      \"time_unit\": \"us\",\n"
            "      \"cpu_ms_per_frame\": 1.0e-01,\n      \"allocs_per_frame\": 1.0e+00\n"
            "    }\n";
        // Splices the aggregates in after the last run: its closing brace gains a comma, then the
        // end of the document is put back. The searched text must equal what json() writes,
        // otherwise nothing is replaced and the medians are missing.
        detection.replace("    }\n  ]\n}\n", "    },\n" + aggregates + "  ]\n}\n");
        out[QStringLiteral("bench_detection")] = detection;
        out[QStringLiteral("bench_search")] = json({
            {"search/program/640/480/0/min_time:2.000/manual_time", 10, "ms",
             Extra{{"peak_MB", "10"}, {"progress_signals", "200"}}},
            {"search/program/noise/1280/720/1/iterations:3/manual_time", 63, "ms", Extra{}},
            {"search/reference/640/480/iterations:1/manual_time", 2500, "ms",
             Extra{{"identical", "1"}, {"peak_MB", "0.0625"}}},
        });
        // tray/idle comes from this program too, so a figure's label follows the benchmark's name
        // and not the program's.
        out[QStringLiteral("bench_tracking")] = json({
            {"tracking/program/iterations:1/manual_time", 10, "s",
             Extra{{"cpu_percent", "2"}, {"frames_per_s", "15"}}},
            {"tracking/reference/iterations:1/manual_time", 10, "s",
             Extra{{"cpu_percent", "12"}, {"frames_per_s", "14"}}},
            {"tray/program/idle/iterations:1/manual_time", 10, "s",
             Extra{{"error_occurred", "true"},
                   {"error_message", "\"no display\""},
                   {"cpu_percent", "0"}}},
        });
        return out;
    }
};

ORVANE_TEST_MAIN(TestBenchTable)
#include "test_bench_table.moc"
