// One whole listing in memory: the reader, the scanner and the renderer over a generated source,
// to a listing file whose bytes are thrown away. What a listing costs without the system's
// reads and writes, which the throughput driver measures with them; repeat it and compare the
// minimum ("min" below), which a busy machine disturbs least.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "cnest/scanner.h"
#include "core/diagram.h"
#include "core/streams.h"
#include "idlnest/scanner.h"

namespace {

template <typename MakeScanner>
void list_all(benchmark::State& state, const std::string& source, const nest::Frame& frame,
              MakeScanner make_scanner) {
  nest::Sink console([](std::string_view) {}, "console");
  nest::Sink listing([](std::string_view) {}, "listing");
  nest::Streams streams{console, listing, true};
  for (auto _ : state) {
    nest::ByteSource input(source);
    auto scanner = make_scanner();
    nest::list_source(input, "source", frame, scanner, streams);
    listing.flush();
    console.flush();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}

double smallest(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

void BM_idl_listing(benchmark::State& state) {
  static const std::string source = bench::idl_source(4'000'000);
  list_all(state, source, idlnest::frame(0, 0, 160), [] { return idlnest::Scanner(false, false); });
}
BENCHMARK(BM_idl_listing)->ComputeStatistics("min", smallest);

void BM_c_listing(benchmark::State& state) {
  static const std::string source = bench::c_source(4'000'000);
  list_all(state, source, cnest::frame(0, 0, 120), [] { return cnest::Scanner(); });
}
BENCHMARK(BM_c_listing)->ComputeStatistics("min", smallest);

}  // namespace
