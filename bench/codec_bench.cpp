// The codec on full 80x96-cell pages, beside memcpy of the same page bytes. After the table, each
// case's speed as a share of the out-of-cache copy of its page's bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "convert/conversion.h"
#include "convert/drawing_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 1-bit 640x768 page: blank, sparse (one cell in 16 drawn) or dense (every cell drawn).
Bytes page_of(int kind) {
  Bytes page(80 * 768, 0);
  std::mt19937 random(1);
  for (size_t cell = 0; cell < 7680; ++cell) {
    bool drawn = kind == 2 || (kind == 1 && random() % 16 == 0);
    if (!drawn) continue;
    size_t row = cell / 80, column = cell % 80;
    for (size_t k = 0; k < 8; ++k) page[(row * 8 + k) * 80 + column] = uint8_t(random() | 1);
  }
  return page;
}

Bytes drawing_of(int kind) {
  convert::VectorSink sink;
  (void)convert::write_drawing(page_of(kind), 80, 96, sink);
  return sink.bytes;
}

class NullSink final : public convert::ByteSink {
 public:
  int write(std::span<const uint8_t> bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    return 0;
  }
};

void to_pcx(benchmark::State& state) {
  Bytes drawing = drawing_of(int(state.range(0)));
  convert::ConversionSettings settings;
  settings.output_type = state.range(1) ? convert::OutputType::colour : convert::OutputType::black_and_white;
  std::vector<uint8_t> work;
  NullSink sink;
  for (auto _ : state) {
    convert::MemorySource source(drawing);
    benchmark::DoNotOptimize(convert::drawing_to_pcx(source, sink, settings, work).status.ok());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 80 * 768 * (state.range(1) ? 2 : 1));
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void to_dgx(benchmark::State& state) {
  Bytes drawing = drawing_of(int(state.range(0)));
  convert::ConversionSettings settings;
  settings.output_type = state.range(1) ? convert::OutputType::colour : convert::OutputType::black_and_white;
  convert::MemorySource source(drawing);
  convert::VectorSink pcx;
  std::vector<uint8_t> work;
  (void)convert::drawing_to_pcx(source, pcx, settings, work);
  NullSink sink;
  for (auto _ : state) {
    convert::MemorySource input(pcx.bytes);
    benchmark::DoNotOptimize(convert::pcx_to_drawing(input, sink, settings, work).status.ok());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 80 * 768 * (state.range(1) ? 2 : 1));
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void page_memcpy(benchmark::State& state) {
  size_t bytes = 80 * 768 * size_t(state.range(1) ? 2 : 1);
  Bytes from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// The same bytes per copy, but from a ring of pages far larger than the caches: the copy speed a
// conversion of files that are not in the cache is held against.
void page_memcpy_out_of_cache(benchmark::State& state) {
  size_t bytes = 80 * 768 * size_t(state.range(1) ? 2 : 1);
  size_t pages = (size_t(512) << 20) / bytes;
  Bytes from(pages * bytes, 1), to(pages * bytes);
  size_t page = 0;
  for (auto _ : state) {
    std::memcpy(to.data() + page * bytes, from.data() + page * bytes, bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    page = page + 1 == pages ? 0 : page + 1;
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// range(0): 0 blank, 1 sparse, 2 dense; range(1): 0 black and white, 1 colour.
BENCHMARK(to_pcx)->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"kind", "colour"});
BENCHMARK(to_dgx)->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"kind", "colour"});
BENCHMARK(page_memcpy)->ArgsProduct({{0}, {0, 1}})->ArgNames({"kind", "colour"});
BENCHMARK(page_memcpy_out_of_cache)->ArgsProduct({{0}, {0, 1}})->ArgNames({"kind", "colour"});

// The console table (the median of each case when repeated), then every case's share of the
// out-of-cache memcpy of the same bytes: the anchor's median time over the case's, min, median and
// max over the repetitions.
class ShareReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration) record(run.benchmark_name(), run.GetAdjustedRealTime());
      if (runs.size() == 1 || run.aggregate_name == "median") shown.push_back(run);
    }
    ConsoleReporter::ReportRuns(shown);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    bool header = false;
    for (auto& [name, times] : times_) {
      if (!name.starts_with("to_")) continue;
      bool colour = name.find("colour:1") != std::string::npos;
      const std::vector<double>* anchor =
          find(std::string("page_memcpy_out_of_cache/kind:0/colour:") + (colour ? "1" : "0"));
      if (anchor == nullptr) continue;
      if (!header) {
        std::printf("\nshare of an out-of-cache memcpy of the page's bytes (goal 0.20), min median max of %zu:\n",
                    times.size());
        header = true;
      }
      double copy = median(*anchor);
      std::vector<double> shares;
      for (double time : times) shares.push_back(copy / time);
      std::sort(shares.begin(), shares.end());
      std::printf("  %-26s %.3f %.3f %.3f%s\n", name.c_str(), shares.front(), median(shares), shares.back(),
                  shares.front() < 0.2 ? "  below the goal" : "");
    }
  }

 private:
  static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }

  void record(const std::string& name, double time) {
    for (auto& [known, times] : times_) {
      if (known == name) return times.push_back(time);
    }
    times_.push_back({name, {time}});
  }

  const std::vector<double>* find(const std::string& name) const {
    for (const auto& [known, times] : times_) {
      if (known == name) return &times;
    }
    return nullptr;
  }

  std::vector<std::pair<std::string, std::vector<double>>> times_;  // in the order run
};

}  // namespace

int main(int argc, char** argv) {
  // Three runs of each case unless told otherwise: the shares are noisy on a shared machine.
  std::vector<char*> arguments(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=3";
  bool told = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
    return std::string(argument).starts_with("--benchmark_repetitions");
  });
  if (!told) arguments.insert(arguments.begin() + 1, repetitions.data());
  argc = int(arguments.size());
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
