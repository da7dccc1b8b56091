// Prints what the packed interface costs: bytes stored in the executable against bytes served,
// for the whole set and for what the sign-in page loads (the entry page's own scripts and style
// sheets), and how long serve() takes to answer one file, with and without the decompression cache.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "packed_files.hpp"

namespace {

using namespace tavelo;
using clock_type = std::chrono::steady_clock;

constexpr int runs = 2000;  // enough for a stable 99th percentile; a run costs at most a few ms

// key is a view, so a row relies on the storage the table entry's text lives in.
struct sizes {
  std::string_view key;
  std::size_t stored;
  std::size_t served;
};

// The reference the goals are set against: an earlier build of the interface, whole.
constexpr std::size_t reference_stored = 430 * 1000;
constexpr std::size_t reference_served = 1600 * 1000;

// Both references are nonzero constants, so the division needs no guard: 215,000 bytes against
// 430,000 give 0.50x, exactly the goal.
std::string ratio(std::size_t bytes, std::size_t reference) {
  return fmt::format("{:.2f}x", static_cast<double>(bytes) / static_cast<double>(reference));
}

std::string kib(std::size_t bytes) { return fmt::format("{:.1f} KiB", static_cast<double>(bytes) / 1024); }

std::vector<sizes> measure_sizes(const packed_files& files) {
  std::vector<sizes> all;
  for (const auto& entry : embedded_ui_table()) {
    // A file that lookup() cannot give counts as 0 served bytes but keeps its stored size, so one
    // bad entry does not end the run.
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
  // Smaller is better: 250 bytes stored for 1,000 served is 0.25. With nothing served it prints
  // 0.00 instead of dividing by zero.
  fmt::print("  ratio:           {:>10.2f}\n", served ? static_cast<double>(stored) / served : 0.0);
  fmt::print("  against the reference 430 KB stored / 1.6 MB served: {} stored, {} served (goal <= 0.5x)\n",
             ratio(stored, reference_stored), ratio(served, reference_served));
  auto by_size = all;
  std::ranges::sort(by_size, std::greater{}, &sizes::served);
  fmt::print("largest files (served / stored):\n");
  for (std::size_t i = 0; i < std::min<std::size_t>(by_size.size(), 8); ++i) {
    fmt::print("  {:>10} / {:>10}  {}\n", kib(by_size[i].served), kib(by_size[i].stored), by_size[i].key);
  }
}

// The files the entry page names: its module script, the scripts it preloads, its style sheets.
std::vector<std::string> entry_files(const packed_files& files) {
  // The regex iterator and its matches point into this string, so it has to outlive the loop.
  // Without an entry page it is empty and so is the result.
  std::string page(files.lookup("/index.html").value_or(""));
  // [^>]* cannot cross the end of a tag, so a match stays inside one. Group 1 is the path alone:
  // src="/assets/app.js" in a script tag gives /assets/app.js, the form in which the table is
  // searched.
  static const std::regex named(R"re(<(?:script[^>]*\ssrc|link[^>]*\shref)="(/assets/[^"]+)")re");
  std::vector<std::string> keys;
  for (std::sregex_iterator it(page.begin(), page.end(), named), end; it != end; ++it) keys.push_back((*it)[1]);
  return keys;
}

void print_entry(const std::vector<sizes>& all, const packed_files& files) {
  auto find = [&](std::string_view key) { return std::ranges::find(all, key, &sizes::key); };
  std::size_t stored = 0, served = 0;
  std::size_t script_stored = 0, script_served = 0;
  fmt::print("sign-in page (index.html and the files it names):\n");
  for (const auto& key : entry_files(files)) {
    auto it = find(key);
    // A file the page names but the table lacks is reported and left out of the sums.
    if (it == all.end()) {
      fmt::print("  MISSING {}\n", key);
      continue;
    }
    fmt::print("  {:>10} / {:>10}  {}\n", kib(it->served), kib(it->stored), key);
    stored += it->stored;
    served += it->served;
    if (key.ends_with(".js")) {
      script_stored += it->stored;
      script_served += it->served;
    }
  }
  // The pattern in entry_files() matches only paths under /assets/, so the page itself is added
  // here. It counts towards the page total but not the scripts.
  if (auto page = find("/index.html"); page != all.end()) {
    stored += page->stored;
    served += page->served;
  }
  fmt::print("  entry scripts:   {:>10} stored, {:>10} served\n", kib(script_stored), kib(script_served));
  fmt::print("  with page + css: {:>10} stored, {:>10} served\n", kib(stored), kib(served));
}

// Builds its own packed_files, so a call measures one key under one cache setting, with the setup
// outside the timed span.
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
    // Done after the clock has stopped, to stay out of the sample. A failed answer adds 0 to the
    // mean size printed below.
    answered += served ? served->bytes.size() : 0;
    micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
  }
  // Must be read before the sort, which loses the order of the runs.
  auto first = micros.front();
  std::ranges::sort(micros);
  // Rounds the rank down to an existing sample: with 2,000 runs, 0.50 gives index 999 and 0.99
  // gives index 1,979.
  auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
  fmt::print("  cache {:<3}  p50 {:>8.1f} us   p99 {:>8.1f} us   first {:>8.1f} us   ({} per answer)\n",
             cache == decompression_cache::on ? "on" : "off", at(0.50), at(0.99), first, kib(answered / runs));
}

}  // namespace

int main() {
  packed_files files(embedded_ui_table(), decompression_cache::off);
  auto all = measure_sizes(files);
  print_sizes(all);
  print_entry(all, files);

  auto largest = std::ranges::max_element(all, {}, &sizes::served);
  std::vector<std::string_view> probes{"/index.html"};
  // An empty table has no largest file, and an entry page that is itself the largest is not timed
  // twice.
  if (largest != all.end() && largest->key != "/index.html") probes.push_back(largest->key);

  fmt::print("serve() answer time over {} runs:\n", runs);
  for (auto key : probes) {
    fmt::print(" {}\n", key);
    time_serve(key, decompression_cache::off);
    time_serve(key, decompression_cache::on);
  }
}
