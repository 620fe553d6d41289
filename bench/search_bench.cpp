// The page searches against a plain memchr pass over the same bytes, each on
// a 1 MiB page shaped like the site's and on one without any marker.
#include "bench_pages.h"
#include "feed_address.h"
#include "video_title.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

constexpr std::size_t page_length = 1 << 20;

// Counts the bytes that one search passes over, so that the rate compares
// with memchr's.
void set_scan_rate(benchmark::State& state, std::size_t scanned) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scanned));
}

void feed_address_on_channel_page(benchmark::State& state) {
    const std::string page = bench_channel_page(page_length, "UCbenchbenchbenchbenchbe");
    for (auto _ : state) benchmark::DoNotOptimize(find_feed_address(page, name_page(page)));
    set_scan_rate(state, page.size() - *find_feed_address(page, name_page(page)));
}

void feed_address_without_marker(benchmark::State& state) {
    const std::string page = site_data(page_length);
    for (auto _ : state) benchmark::DoNotOptimize(find_feed_address(page, name_page(page)));
    set_scan_rate(state, page.size());
}

void video_title_on_video_page(benchmark::State& state) {
    const std::string page = bench_video_page(page_length, "A benchmark video | with a title of some length");
    TitleField title;
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_video_title(page, title));
        benchmark::DoNotOptimize(title.data());
    }
    set_scan_rate(state, page.find(title_marker) + title_window_offset + title_window_length - title_search_start);
}

void video_title_on_named_video_page(benchmark::State& state) {
    const std::string page = bench_named_video_page(page_length, "aqz-KE-bpKQ", "UCbenchbenchbenchbenchbe",
                                                    "A benchmark video \\u0026 a title of some length");
    TitleField title;
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_video_title(page, title));
        benchmark::DoNotOptimize(title.data());
    }
    set_scan_rate(state, page.find("\"videoDetails\""));
}

void video_title_without_marker(benchmark::State& state) {
    const std::string page = site_data(page_length);
    TitleField title;
    for (auto _ : state) benchmark::DoNotOptimize(find_video_title(page, title));
    set_scan_rate(state, page.size() - title_search_start);
}

// The floor: one pass over every byte looking for one that is not there.
void memchr_pass(benchmark::State& state) {
    const std::string page = site_data(page_length);
    for (auto _ : state) benchmark::DoNotOptimize(std::memchr(page.data(), '\x01', page.size()));
    set_scan_rate(state, page.size());
}

}  // namespace

BENCHMARK(feed_address_on_channel_page);
BENCHMARK(feed_address_without_marker);
BENCHMARK(video_title_on_video_page);
BENCHMARK(video_title_on_named_video_page);
BENCHMARK(video_title_without_marker);
BENCHMARK(memchr_pass);
BENCHMARK_MAIN();
