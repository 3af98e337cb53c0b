// Rich-text parsing throughput: one parseHtml (attributes of the known tags
// included) of 1 MB of chat markup per iteration, the kind of text the chat
// window hands the parser. The figure is megabytes (10^6 bytes) of markup
// parsed per second of main-thread CPU (MB/s), wall_MB/s beside it.
//
// Hostile markup: a message of nothing but comment or CDATA openers that are
// never closed, at the size a ByteArray holds (24,576 bytes), 64 KB and
// 256 KB. The figure is main-thread CPU milliseconds per parse (ms), wall_ms
// beside it; the targets are 24 KB under 2 ms and 256 KB under 20 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "benchsupport.h"
#include "ui/htmlparser.h"

namespace {

std::string chatMarkup(size_t bytes)
{
    static const char* const lines[] = {
        "<font color=#ffcc00>[世界]</font><F c=3>Ranger</F>: 今晚打BOSS吗？<br/>\n",
        ("<font color=#00ff00 size=18>[guild]</font> Mage: selling <ITEM id=40211 name=\"Dragon Blade\" q=5/> "
         "and <ITEM id=40212 name='Scale Mail'/>, pm me<br/>\n"),
        "<PIC s=12 w=24 h=24/><font color=red>System</font>: the arena opens in <F c=1>5</F> minutes<br/>\n",
        "<a href=\"event:join\">Join the raid</a> &lt;level 40+&gt; <!-- shown once --><br/>\n",
    };
    std::string out;
    for (size_t i = 0; out.size() < bytes; ++i) out += lines[i % 4];
    return out;
}

void BM_ParseChatMarkup(benchmark::State& state)
{
    const std::string markup = chatMarkup(size_t(state.range(0)));
    HtmlParser parser;

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = benchsupport::threadCpuMs();
    for (auto _ : state) {
        parser.parseHtml(markup.c_str());
        benchmark::DoNotOptimize(parser.getHtmlNode(0));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double cpuSeconds = (benchsupport::threadCpuMs() - cpuStart) / 1000.0;
    if (parser.getHtmlNodeCount() < 1000) state.SkipWithError("the markup gave too few nodes");
    const double megabytes = double(state.iterations()) * double(markup.size()) / 1e6;
    state.counters["MB/s"] = cpuSeconds > 0 ? megabytes / cpuSeconds : 0.0;
    state.counters["wall_MB/s"] = megabytes / elapsed.count();
    state.counters["nodes"] = parser.getHtmlNodeCount();
}

BENCHMARK(BM_ParseChatMarkup)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

std::string repeated(const std::string& opener, size_t bytes)
{
    std::string out;
    while (out.size() + opener.size() <= bytes) out += opener;
    return out;
}

void parseUnclosed(benchmark::State& state, const std::string& opener)
{
    const std::string markup = repeated(opener, size_t(state.range(0)));
    HtmlParser parser;

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = benchsupport::threadCpuMs();
    for (auto _ : state) {
        parser.parseHtml(markup.c_str());
        benchmark::DoNotOptimize(parser.getHtmlNode(0));
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    const double cpuMs = benchsupport::threadCpuMs() - cpuStart;
    const double parses = double(state.iterations());
    state.counters["ms"] = cpuMs / parses;
    state.counters["wall_ms"] = elapsed.count() / parses;
    state.counters["bytes"] = double(markup.size());
    state.counters["nodes"] = parser.getHtmlNodeCount();
}

void BM_ParseUnclosedComments(benchmark::State& state) { parseUnclosed(state, "<!--"); }
void BM_ParseUnclosedCdata(benchmark::State& state) { parseUnclosed(state, "<![CDATA["); }

BENCHMARK(BM_ParseUnclosedComments)->Arg(24576)->Arg(64 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseUnclosedCdata)->Arg(24576)->Arg(64 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);

} // namespace
