// A 256 MiB download from a local server: DownloadToFile (through its
// temporary file, flushed to disk and renamed) against the curl command line
// fetching the same bytes to a file and then flushing that file to disk, so
// both do the same durable work.
//
// One run of either is at the mercy of the page cache's write-back and of
// other work on the machine, so the runs come in mirrored rounds (ours, curl,
// curl, ours): a slow drift in the machine's state weighs on both alike. Each
// round gives one ratio; the median over the rounds is the figure, with the
// median times of both beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/LocalHttpServer.h"
#include "fakes/TempDir.h"
#include "update/HttpClient.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBytes = std::size_t{256} << 20;
constexpr int kRounds = 9;

const std::string& Payload()
{
    static const std::string data = [] {
        std::string d(kBytes, '\0');
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = static_cast<char>((i * 131) >> 7);
        return d;
    }();
    return data;
}

vornix::test::LocalHttpServer& Server()
{
    static auto* server = [] {
        auto* s = new vornix::test::LocalHttpServer;
        s->Server().Get("/big.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kBytes, "application/octet-stream",
                [](size_t offset, size_t length, httplib::DataSink& sink) {
                    return sink.write(Payload().data() + offset, std::min<std::size_t>(length, 1 << 20));
                });
        });
        return s;
    }();
    return *server;
}

const fs::path& Dir()
{
    static const vornix::test::TempDir dir("vornix-bench");
    return dir.Dir();
}

void BM_DownloadToFile(benchmark::State& state)
{
    const std::string url = Server().Url("/big.bin");
    const std::string target = (Dir() / "ours.bin").string();
    vornix::HttpClient client;
    for (auto _ : state) {
        if (!client.DownloadToFile({}, url, target) || !client.Downloads().WaitForEnd(600000)) {
            state.SkipWithError("download failed");
            break;
        }
    }
    if (fs::file_size(target) != kBytes)
        state.SkipWithError("wrong size");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_CurlCommandLine(benchmark::State& state)
{
    const std::string target = (Dir() / "curl.bin").string();
    // sync with a file name flushes that file, as our download does before its rename.
    const std::string command =
        "curl -s -f -o '" + target + "' '" + Server().Url("/big.bin") + "' && sync '" + target + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    if (fs::file_size(target) != kBytes)
        state.SkipWithError("wrong size");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// Collects the runs in the order they ran; a run's name is "ours/<round>" or
// "curl/<round>".
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0)
                continue;
            if (r.error_occurred) {
                failed_ = true;
                continue;
            }
            const std::string name = r.run_name.function_name;
            const auto slash = name.find('/');
            const int round = std::atoi(name.c_str() + slash + 1);
            const double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
            if (round >= 0 && round < kRounds)
                (name.rfind("ours", 0) == 0 ? ours_ : curl_)[round].push_back(seconds);
        }
    }
    // False when a run failed or a round is incomplete.
    bool PrintRatio() const
    {
        std::vector<double> ratios, ours, curl;
        for (int i = 0; i < kRounds; ++i) {
            if (ours_[i].size() != 2 || curl_[i].size() != 2)
                return false;
            ratios.push_back((curl_[i][0] + curl_[i][1]) / (ours_[i][0] + ours_[i][1]));
            ours.insert(ours.end(), ours_[i].begin(), ours_[i].end());
            curl.insert(curl.end(), curl_[i].begin(), curl_[i].end());
        }
        const double mib = static_cast<double>(kBytes) / (1 << 20);
        const double oursMedian = Median(ours);
        const double curlMedian = Median(curl);
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("256 MiB, %d mirrored rounds (ours, curl, curl, ours):\n"
                    "  median DownloadToFile %.0f ms (%.0f MiB/s), median curl + sync %.0f ms (%.0f MiB/s)\n"
                    "  median throughput ratio %.2f (rounds %.2f .. %.2f; goal >= 0.9)\n",
                    kRounds, oursMedian * 1e3, mib / oursMedian, curlMedian * 1e3, mib / curlMedian,
                    Median(ratios), *low, *high);
        return !failed_;
    }

private:
    std::vector<double> ours_[kRounds];
    std::vector<double> curl_[kRounds];
    bool failed_ = false;
};

void Register(const char* kind, int round, void (*fn)(benchmark::State&))
{
    benchmark::RegisterBenchmark((std::string(kind) + "/" + std::to_string(round)).c_str(), fn)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // One untimed transfer first, so neither timed run pays for a cold server.
    Payload();
    std::string warm = "curl -s -o /dev/null '" + Server().Url("/big.bin") + "'";
    if (std::system(warm.c_str()) != 0)
        std::fprintf(stderr, "warm-up transfer failed\n");
    // Registered in the order they run.
    for (int round = 0; round < kRounds; ++round) {
        Register("ours", round, BM_DownloadToFile);
        Register("curl", round, BM_CurlCommandLine);
        Register("curl", round, BM_CurlCommandLine);
        Register("ours", round, BM_DownloadToFile);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool complete = reporter.PrintRatio();
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
