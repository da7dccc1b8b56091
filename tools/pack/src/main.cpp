// tavelo-pack: packs the interface build output into a C++ source file for the shell.
//
//   tavelo-pack DIST_DIR OUTPUT_CPP [--depfile FILE]

#include <sodium.h>

#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "brotli_pack.hpp"
#include "cpp_source.hpp"
#include "dist_files.hpp"
#include "output_files.hpp"
#include "script_hashes.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tavelo::pack;

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

struct arguments {
  fs::path dist;
  fs::path output;
  fs::path depfile;  // empty when not asked for
};

// Options and positionals may come in any order, and a repeated --depfile keeps the last value.
// Anything but exactly two positionals yields nullopt, which main turns into the usage text.
std::optional<arguments> parse_arguments(int argc, char** argv) {
  arguments args;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // As the last argument, "--depfile" has no value, so it falls to the next branch and is
    // rejected like an unknown option.
    if (arg == "--depfile" && i + 1 < argc) {
      args.depfile = argv[++i];
    } else if (arg.starts_with("-")) {
      return std::nullopt;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return std::nullopt;
  args.dist = positional[0];
  args.output = positional[1];
  return args;
}

std::expected<void, pack_error> pack(const arguments& args) {
  auto dist = read_dist(args.dist);
  if (!dist) return std::unexpected(dist.error());

  // These pointers refer into dist->files, so that vector must stay unchanged until compression
  // returns.
  std::vector<const std::string*> raw;
  for (const auto& file : dist->files) raw.push_back(&file.bytes);
  auto compressed = brotli_compress_all(raw);

  std::vector<packed_file> packed;
  for (std::size_t i = 0; i < dist->files.size(); ++i) {
    // Results are paired with files by index. The key is copied, not moved, because script_hashes
    // still reads dist->files below.
    packed.push_back({dist->files[i].key, std::move(compressed[i])});
  }
  // Hashes cover the uncompressed bytes, since a browser checks a script after decoding it.
  auto written = write_file_atomically(args.output, cpp_source(packed, script_hashes(dist->files)));
  if (!written) return written;
  if (args.depfile.empty()) return {};
  // Written last, so a failure here leaves the new output in place.
  return write_file_atomically(args.depfile, depfile_text(args.output, dist->inputs));
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parse_arguments(argc, argv);
  if (!args) {
    std::fputs("usage: tavelo-pack DIST_DIR OUTPUT_CPP [--depfile FILE]\n", stderr);
    return exit_usage;
  }
  // Must precede pack, which hashes through libsodium. A result of 1 means already initialised, so
  // only negatives fail.
  if (sodium_init() < 0) {
    std::fputs("tavelo-pack: libsodium failed to initialise\n", stderr);
    return exit_failure;
  }
  auto packed = pack(*args);
  if (!packed) {
    std::fprintf(stderr, "tavelo-pack: %s\n", packed.error().message.c_str());
    return exit_failure;
  }
  return 0;
}
