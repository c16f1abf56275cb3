// A 256 MiB download from a local server: DownloadToFile (through its
// temporary file, flushed to disk and renamed) against the curl command line
// fetching the same bytes to a file and then flushing that file to disk, so
// both do the same durable work. One run each; prints both figures and the
// throughput ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "RunTimes.h"
#include "fakes/LocalHttpServer.h"
#include "fakes/TempDir.h"
#include "update/HttpClient.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBytes = std::size_t{256} << 20;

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
    Payload();
    const std::string url = Server().Url("/big.bin");
    const std::string target = (Dir() / "ours.bin").string();
    vornix::HttpClient client;
    for (auto _ : state) {
        if (!client.DownloadToFile({}, url, target) || !vornix::HttpClient::WaitForDownloadEnd(600000)) {
            state.SkipWithError("download failed");
            break;
        }
    }
    if (fs::file_size(target) != kBytes)
        state.SkipWithError("wrong size");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_DownloadToFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommandLine(benchmark::State& state)
{
    Payload();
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
BENCHMARK(BM_CurlCommandLine)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintRatio(const vornix::bench::RunTimes& times)
{
    const vornix::bench::RunTime* ours = times.FindFunction("BM_DownloadToFile");
    const vornix::bench::RunTime* curl = times.FindFunction("BM_CurlCommandLine");
    if (!ours || !curl)
        return;
    const double mib = static_cast<double>(kBytes) / (1 << 20);
    std::printf("256 MiB: DownloadToFile %.0f ms (%.0f MiB/s), curl + sync %.0f ms (%.0f MiB/s), "
                "throughput ratio %.2f (goal >= 0.9)\n",
                ours->wallSeconds * 1e3, mib / ours->wallSeconds, curl->wallSeconds * 1e3, mib / curl->wallSeconds,
                curl->wallSeconds / ours->wallSeconds);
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
    vornix::bench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    PrintRatio(times);
    benchmark::Shutdown();
    return 0;
}
