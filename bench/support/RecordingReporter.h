#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Prints the usual table, without colour codes so that the RESULT lines printed
// after it start their lines cleanly, and keeps each benchmark's CPU time per
// iteration (steadier than wall time on a busy machine) under its name: the
// function's, followed by "/" and its arguments when it has any ("BM_Page/100").
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string& args = run.run_name.args;
            times[run.run_name.function_name + (args.empty() ? "" : "/" + args)] = run.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> times;
};
