// The table the build embedded against the interface build output it was packed from,
// with the reference `brotli` and `openssl` tools as independent decoders.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "packed_files.hpp"

namespace tavelo {
namespace {

namespace fs = std::filesystem;

// Set by the build through a macro; it has to be the directory the embedded table was packed from,
// or the comparisons below mean nothing.
const fs::path dist_dir = TAVELO_PACKED_DIST;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds keys in the table's form, a leading slash and forward slashes: assets/app.js under the
// directory becomes "/assets/app.js". Directories themselves get no key.
std::map<std::string, fs::path> dist_files() {
  std::map<std::string, fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist_dir)) {
    if (entry.is_regular_file()) {
      files[fmt::format("/{}", entry.path().lexically_relative(dist_dir).generic_string())] = entry.path();
    }
  }
  return files;
}

// Single quotes keep spaces and other shell characters literal. The path must not contain a single
// quote itself.
std::string quoted(const fs::path& path) {
  std::string quoted = "'";
  quoted += path.string();
  return quoted += "'";
}

// Standard output of a shell command, or nothing when it exits non-zero.
std::optional<std::string> run(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[65536];
  // Reads to the end before `pclose`, so the command can finish writing. Appending by count keeps
  // zero bytes in binary output.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// Owns a fresh directory and removes it with its contents when the test leaves scope, also when an
// ASSERT returns early.
class temp_dir {
 public:
  temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "pack-round-trip-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's writable buffer, and
    // `pattern` holds the real name only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~temp_dir() {
    // The overload with an error code does not report a failed removal by throwing, which in a
    // destructor would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would make two owners delete the same directory.
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(pack_round_trip, keys_are_exactly_the_files_of_the_build_output) {
  auto files = dist_files();
  // Stops an empty or wrong directory from matching an equally empty table.
  ASSERT_TRUE(files.contains("/index.html"));
  std::vector<std::string> expected;
  for (const auto& [key, path] : files) expected.push_back(key);
  std::vector<std::string> packed;
  for (const auto& entry : embedded_ui_table()) packed.emplace_back(entry.key);
  EXPECT_EQ(packed, expected);  // std::map iterates in the same byte order the table is sorted by
}

// The cache is off, so the lookup decodes the embedded bytes. The second decoder catches a stream
// that our own code accepts but the standard tool does not.
TEST(pack_round_trip, every_entry_decodes_to_its_file_with_ours_and_with_the_brotli_tool) {
  packed_files files(embedded_ui_table(), decompression_cache::off);
  temp_dir scratch;
  auto dist = dist_files();
  for (const auto& entry : embedded_ui_table()) {
    SCOPED_TRACE(entry.key);
    auto source = dist.find(std::string(entry.key));
    ASSERT_NE(source, dist.end());
    std::string original = read_file(source->second);
    EXPECT_EQ(files.lookup(entry.key), original);

    auto compressed = scratch.path() / "entry.br";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the tool reads them. The same file is overwritten for the next entry.
    std::ofstream(compressed, std::ios::binary)
        .write(reinterpret_cast<const char*>(entry.brotli.data()), static_cast<std::streamsize>(entry.brotli.size()));
    auto decoded = run(fmt::format("{} -d -c {}", TAVELO_BROTLI_TOOL, quoted(compressed)));
    ASSERT_TRUE(decoded.has_value()) << "brotli -d refused the entry";
    // Compares inside EXPECT_TRUE, so a mismatch prints the message and not the file's bytes.
    EXPECT_TRUE(*decoded == original) << "brotli -d decoded different bytes";
  }
}

TEST(pack_round_trip, carries_one_sha256_source_per_script) {
  std::vector<std::string> expected;
  for (const auto& [key, path] : dist_files()) {
    if (!key.ends_with(".js")) continue;
    // `-binary` passes the raw digest on, and `-A` writes the base64 on one line without a
    // newline, so it fits straight between the quotes.
    auto digest = run(fmt::format("openssl dgst -sha256 -binary {} | openssl base64 -A", quoted(path)));
    ASSERT_TRUE(digest.has_value()) << key;
    expected.push_back(fmt::format("'sha256-{}'", *digest));
  }
  std::vector<std::string> carried(embedded_script_hashes().begin(), embedded_script_hashes().end());
  EXPECT_EQ(carried, expected);
  // A SHA-256 digest is 32 bytes, which is 44 characters in base64; with 'sha256- before it (8)
  // and the closing quote (1) that makes 53.
  for (const auto& source : carried) EXPECT_EQ(source.size(), 53u) << source;
}

TEST(pack_round_trip, entry_and_not_found_pages_are_served_as_built) {
  packed_files files(embedded_ui_table());
  auto entry = files.serve("tavelo://localhost/");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->bytes, read_file(dist_dir / "index.html"));
  EXPECT_EQ(entry->content_type, "text/html");
  // No content security policy is applied, so nothing may depend on per-response nonces.
  EXPECT_FALSE(std::regex_search(entry->bytes, std::regex(R"(\snonce\s*=)", std::regex::icase)));
  // No file has this path, so the entry page answers and the interface can route the address
  // itself.
  EXPECT_EQ(files.serve("tavelo://localhost/events/42/attendees")->bytes, entry->bytes);

  auto not_found = files.serve("tavelo://localhost/404");
  ASSERT_TRUE(not_found.has_value());
  EXPECT_EQ(not_found->bytes, read_file(dist_dir / "404.html"));
}

}  // namespace
}  // namespace tavelo
