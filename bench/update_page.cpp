// Reading a large release page: the tag search is a plain scan, so a page of
// web markup with the fields at its end is the slow case.
#include <benchmark/benchmark.h>

#include <string>

#include "update/ReleaseCheck.h"

namespace {

std::string Page(std::size_t markupBytes)
{
    std::string page;
    page.reserve(markupBytes + 512);
    while (page.size() < markupBytes)
        page += "<div class=\"post\"><p>版本说明 [ notes ] and more text</p></div>\n";
    page += "[版本]1.3.0.100[版本][格式]zip[格式][大小]3 MB[大小][日期]2024-05-01[日期]"
            "[内容]a[分隔]b[分隔]c[内容][地址]主;;;http://h/a.zip;;;a.zip[分隔]备;;;http://h/b.zip[地址]"
            "[截图]http://h/1.png[分隔]http://h/2.png[截图][备注]n[备注]";
    return page;
}

void BM_ParseReleasePage(benchmark::State& state)
{
    std::string page = Page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        vornix::ReleaseInfo info = vornix::ReleaseInfo::Fresh();
        vornix::ReleasePageTags tags = vornix::ReleasePageTags::ForWizard();
        benchmark::DoNotOptimize(vornix::ParseReleasePage(page, "1.2.2.729", info, tags));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ParseReleasePage)->Arg(64 << 10)->Arg(1 << 20);

void BM_CompareVersions(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vornix::CompareVersions("1.2.2.729", "１．２．２．７２９.1"));
}
BENCHMARK(BM_CompareVersions);

}  // namespace

BENCHMARK_MAIN();
