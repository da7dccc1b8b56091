// Replays inputs through a fuzz harness once each: the seed corpus in the normal test build, or a
// crash file when reproducing a finding. Files and folders (searched recursively) in any mix.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_under(const std::vector<fs::path>& roots) {
  std::vector<fs::path> out;
  for (const auto& root : roots) {
    if (fs::is_regular_file(root)) {
      out.push_back(root);
      continue;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && !entry.path().filename().string().starts_with('.')) out.push_back(entry.path());
    }
  }
  std::ranges::sort(out);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<fs::path> roots(argv + 1, argv + argc);
  for (const auto& root : roots) {
    if (!fs::exists(root)) {
      std::fprintf(stderr, "replay: %s does not exist\n", root.c_str());
      return 2;
    }
  }
  auto files = inputs_under(roots);
  // An empty corpus would make the test pass without running anything.
  if (files.empty()) {
    std::fprintf(stderr, "replay: no inputs found\n");
    return 2;
  }
  std::size_t refused = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
    // -1 is a harness saying the input cannot occur; a seed like that tests nothing.
    if (LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) == -1) {
      std::fprintf(stderr, "replay: the harness refused %s as an input\n", file.c_str());
      ++refused;
    }
  }
  std::printf("replay: %zu inputs ran, %zu refused\n", files.size(), refused);
  return refused == 0 ? 0 : 1;
}
