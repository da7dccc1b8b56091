// Prints what the packed interface costs: bytes stored in the executable against bytes served,
// and how long serve() takes to answer one file, with and without the decompression cache.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "packed_files.hpp"

namespace {

using namespace tavelo;
using clock_type = std::chrono::steady_clock;

constexpr int runs = 2000;  // enough for a stable 99th percentile; a run costs at most a few ms

struct sizes {
  std::string_view key;
  std::size_t stored;
  std::size_t served;
};

std::string kib(std::size_t bytes) { return fmt::format("{:.1f} KiB", static_cast<double>(bytes) / 1024); }

std::vector<sizes> measure_sizes(const packed_files& files) {
  std::vector<sizes> all;
  for (const auto& entry : embedded_ui_table()) {
    all.push_back({entry.key, entry.brotli.size(), files.lookup(entry.key).value_or("").size()});
  }
  return all;
}

void print_sizes(const std::vector<sizes>& all) {
  std::size_t stored = 0, served = 0;
  for (const auto& s : all) {
    stored += s.stored;
    served += s.served;
  }
  fmt::print("packed set: {} files, {} scripts with hashes\n", all.size(), embedded_script_hashes().size());
  fmt::print("  stored (Brotli): {:>10} ({} bytes)\n", kib(stored), stored);
  fmt::print("  served (raw):    {:>10} ({} bytes)\n", kib(served), served);
  fmt::print("  ratio:           {:>10.2f}\n", served ? static_cast<double>(stored) / served : 0.0);
  auto by_size = all;
  std::ranges::sort(by_size, std::greater{}, &sizes::served);
  fmt::print("largest files (served / stored):\n");
  for (std::size_t i = 0; i < std::min<std::size_t>(by_size.size(), 8); ++i) {
    fmt::print("  {:>10} / {:>10}  {}\n", kib(by_size[i].served), kib(by_size[i].stored), by_size[i].key);
  }
}

void time_serve(std::string_view key, decompression_cache cache) {
  packed_files files(embedded_ui_table(), cache);
  std::string url = "tavelo://localhost" + std::string(key);
  std::vector<double> micros;
  micros.reserve(runs);
  std::size_t answered = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = clock_type::now();
    auto served = files.serve(url);
    auto stop = clock_type::now();
    answered += served ? served->bytes.size() : 0;
    micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
  }
  auto first = micros.front();
  std::ranges::sort(micros);
  auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
  fmt::print("  cache {:<3}  p50 {:>8.1f} us   p99 {:>8.1f} us   first {:>8.1f} us   ({} per answer)\n",
             cache == decompression_cache::on ? "on" : "off", at(0.50), at(0.99), first, kib(answered / runs));
}

}  // namespace

int main() {
  packed_files files(embedded_ui_table(), decompression_cache::off);
  auto all = measure_sizes(files);
  print_sizes(all);

  auto largest = std::ranges::max_element(all, {}, &sizes::served);
  std::vector<std::string_view> probes{"/index.html"};
  if (largest != all.end() && largest->key != "/index.html") probes.push_back(largest->key);

  fmt::print("serve() answer time over {} runs:\n", runs);
  for (auto key : probes) {
    fmt::print(" {}\n", key);
    time_serve(key, decompression_cache::off);
    time_serve(key, decompression_cache::on);
  }
}
