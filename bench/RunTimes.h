#pragma once
// Each benchmark run's time per iteration, kept for the ratios a benchmark
// prints after its runs (against a reference measured in the same run).
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vornix::bench {

struct RunTime {
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

// Prints as the console reporter does and keeps every run's time per
// iteration by the run's name ("BM_Tick/1000", "BM_Shell/100/real_time");
// with --benchmark_repetitions the median stands for the run.
class RunTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (!median && (run.run_type != Run::RT_Iteration || run.iterations == 0)))
                continue;
            Kept& kept = times_[run.run_name.str()];
            if (median || !kept.fromMedian) {
                const double perSecond = benchmark::GetTimeUnitMultiplier(run.time_unit);
                kept = {{run.GetAdjustedRealTime() / perSecond, run.GetAdjustedCPUTime() / perSecond}, median};
            }
        }
    }

    // The run of that name, or null when it did not run (or failed).
    const RunTime* Find(const std::string& name) const
    {
        const auto it = times_.find(name);
        return it == times_.end() ? nullptr : &it->second.time;
    }

    // The first run of one function, whatever its arguments and options.
    const RunTime* FindFunction(const std::string& function) const
    {
        const auto it = times_.lower_bound(function);
        if (it == times_.end())
            return nullptr;
        const bool same = it->first == function || it->first.compare(0, function.size() + 1, function + "/") == 0;
        return same ? &it->second.time : nullptr;
    }

    // The runs of one function, by the rest of their names ("1000" for "BM_Tick/1000").
    std::map<std::string, RunTime> Family(const std::string& function) const
    {
        std::map<std::string, RunTime> found;
        const std::string prefix = function + "/";
        for (const auto& [name, kept] : times_)
            if (name.compare(0, prefix.size(), prefix) == 0)
                found[name.substr(prefix.size())] = kept.time;
        return found;
    }

private:
    struct Kept {
        RunTime time;
        bool fromMedian = false;
    };
    std::map<std::string, Kept> times_;
};

}  // namespace vornix::bench
