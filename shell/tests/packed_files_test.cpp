/*
 * Serves addresses from small packed tables made in memory and checks which file answers, with
 * what type, and when nothing does. A builder compresses texts that name their own key, sorts them
 * and hands out a table that refers to its storage, so the builder must outlive the `packed_files`
 * reading it. The serving tests run with the decompression cache off and on and expect the same
 * answers. The lookup tests below them go straight to keys, damaged streams and the order a table
 * must have.
 */
#include "packed_files.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace tavelo {
namespace {

// `size` goes in as the buffer's capacity, the encoder's upper bound for this input, and comes
// back as the number of bytes written. The resize drops the unused rest, which would otherwise
// count as trailing bytes and make the entry undecodable.
std::vector<std::uint8_t> compress(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<std::uint8_t> out(size);
  bool ok = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                  reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

// Stores the text as it stands, without compressing it, to make entries that are not valid
// streams.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A table built like the generated one: keys sorted, bytes owned here for the test's lifetime.
class table_builder {
 public:
  // Keys may be added in any order. A duplicate is kept, and the `packed_files` constructor would
  // then reject the table.
  table_builder& add(std::string key, std::vector<std::uint8_t> brotli) {
    files_.push_back({std::move(key), std::move(brotli)});
    return *this;
  }
  table_builder& add_text(std::string key) {
    auto body = "contents of " + key;  // each file names itself, so a test sees which one answered
    // `body` was made first because the move may leave `key` empty.
    return add(std::move(key), compress(body));
  }
  // Sorting moves the files and the entries are refilled, so a span from an earlier call must not
  // be used after calling this again. Strings compare by unsigned byte, which puts the key
  // starting with \xEF last.
  std::span<const packed_entry> table() {
    std::ranges::sort(files_, {}, &file::key);
    entries_.clear();
    for (const auto& f : files_) entries_.push_back({f.key, f.brotli});
    return entries_;
  }

 private:
  struct file {
    std::string key;
    std::vector<std::uint8_t> brotli;
  };
  // A deque leaves its elements in place when more are added at the end, so references into them
  // survive an `add`.
  std::deque<file> files_;
  std::vector<packed_entry> entries_;
};

// The first half of a valid stream: it starts well and then ends early, so the damage shows only
// while decoding.
std::vector<std::uint8_t> corrupt_stream() {
  auto valid = compress(std::string(10000, 'x') + "tail");
  return {valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2)};
}

// "/broken" has a readable "/broken.html" beside it and "/broken-only.js" has no such neighbour,
// so one falls through to its own page and the other to the entry page. The builder is returned
// before any table is taken, so no entry refers to the local object.
table_builder sample_build() {
  table_builder b;
  for (const char* key : {"/index.html", "/404.html", "/index.txt", "/images/tavelo-logo.png", "/assets/app-3f2a.js",
                          "/assets/app-3f2a.css", "/docs/index.html", "/data.json", "/fonts/inter.woff2", "/icon.svg",
                          "/a b/c\xC3\xA9.txt", "/\xEF\xBF\xBD.txt", "/blob.bin"}) {
    b.add_text(key);
  }
  b.add("/broken", corrupt_stream()).add_text("/broken.html");
  b.add("/broken-only.js", bytes("not brotli at all"));
  return b;
}

std::string contents_of(std::string_view key) { return "contents of " + std::string(key); }

// `expected_key` names the file whose text must come back, which is often not the path in the
// address.
struct serve_case {
  std::string url;
  std::string expected_key;
  std::string expected_type;
};

// The parameter is the cache mode, so each TEST_P below runs once per mode.
class serve_test : public testing::TestWithParam<decompression_cache> {};

// Where several files could answer, the exact key goes first. "/docs" is no key and neither is
// "/docs.html", so "/docs/index.html" answers; "/404" finds "/404.html"; "/dashboard/events/42"
// finds nothing of its own and gets the entry page. The content type follows the file that
// answered: the unreadable "/broken-only.js" comes back as text/html.
TEST_P(serve_test, answers_each_request_from_the_packed_set) {
  auto build = sample_build();
  packed_files files(build.table(), GetParam());
  // 102,400 characters, to show that a very long path misses like any other, also when it has to
  // be decoded.
  const std::string long_path(100 * 1024, 'a');
  const serve_case cases[] = {
      {"tavelo://localhost", "/index.html", "text/html"},
      {"tavelo://localhost/", "/index.html", "text/html"},
      {"tavelo://localhost/?next=/404#top", "/index.html", "text/html"},
      {"tavelo://localhost/index.html", "/index.html", "text/html"},
      {"tavelo://localhost/dashboard/events/42", "/index.html", "text/html"},
      {"tavelo://localhost/404", "/404.html", "text/html"},
      {"tavelo://localhost/404/", "/404.html", "text/html"},
      {"tavelo://localhost/docs", "/docs/index.html", "text/html"},
      {"tavelo://localhost/index.txt?_rsc=1", "/index.txt", "text/plain"},
      {"tavelo://localhost/images/tavelo-logo.png", "/images/tavelo-logo.png", "image/png"},
      {"tavelo://localhost/assets/app-3f2a.js", "/assets/app-3f2a.js", "text/javascript"},
      {"tavelo://localhost/assets/app-3f2a.css", "/assets/app-3f2a.css", "text/css"},
      {"tavelo://localhost/data.json", "/data.json", "application/json"},
      {"tavelo://localhost/fonts/inter.woff2", "/fonts/inter.woff2", "font/woff2"},
      {"tavelo://localhost/icon.svg", "/icon.svg", "image/svg+xml"},
      {"tavelo://localhost/blob.bin", "/blob.bin", "application/octet-stream"},
      // Percent-encoding and a trailing slash resolve like the plain form.
      {"tavelo://localhost/a%20b/c%C3%A9.txt", "/a b/c\xC3\xA9.txt", "text/plain"},
      {"tavelo://localhost/a%20b/c%c3%a9.txt/", "/a b/c\xC3\xA9.txt", "text/plain"},
      {"tavelo://localhost/%61ssets/app-3f2a.js/", "/assets/app-3f2a.js", "text/javascript"},
      // Invalid UTF-8 decodes to U+FFFD, which names a different key, never raw bytes.
      {"tavelo://localhost/%ff.txt", "/\xEF\xBF\xBD.txt", "text/plain"},
      {"tavelo://localhost/%C3.txt", "/\xEF\xBF\xBD.txt", "text/plain"},
      {"tavelo://localhost/%E2%82.txt", "/\xEF\xBF\xBD.txt", "text/plain"},  // a cut-off sequence: one U+FFFD
      {"tavelo://localhost/%ED%A0%80.txt", "/index.html", "text/html"},      // a surrogate: three U+FFFD
      {"tavelo://localhost/%C0%AFindex.txt", "/index.html", "text/html"},    // over-long "/"
      // An entry that fails to decode falls through to the next candidate.
      {"tavelo://localhost/broken", "/broken.html", "text/html"},
      {"tavelo://localhost/broken-only.js", "/index.html", "text/html"},
      // Nothing outside the table can be named: traversal and odd bytes just miss.
      {"tavelo://localhost/../", "/index.html", "text/html"},
      {"tavelo://localhost/../../etc/passwd", "/index.html", "text/html"},
      {"tavelo://localhost/%2e%2e/%2E%2E/etc/passwd", "/index.html", "text/html"},
      {"tavelo://localhost/assets/..%2F..%2Findex.txt", "/index.html", "text/html"},
      {"tavelo://localhost/%2F", "/index.html", "text/html"},
      {"tavelo://localhost//index.txt", "/index.html", "text/html"},
      {"tavelo://localhost/index.txt%00", "/index.html", "text/html"},
      {"tavelo://localhost/index.txt%00.html", "/index.html", "text/html"},
      {"tavelo://localhost/%", "/index.html", "text/html"},
      {"tavelo://localhost/%zz%4", "/index.html", "text/html"},
      {"tavelo://localhost/" + long_path, "/index.html", "text/html"},
      {"tavelo://localhost/" + long_path + "%ff/", "/index.html", "text/html"},
      {"tavelo://elsewhere/index.txt", "/index.html", "text/html"},
      {"tavelo://localhostile/index.txt", "/index.html", "text/html"},
      {"tavelo://localhostindex.txt", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    // Shortens the trace for the long addresses, which would otherwise print 100 KB with each
    // failure.
    SCOPED_TRACE(c.url.size() > 200 ? c.url.substr(0, 60) + "..." : c.url);
    for (int repeat = 0; repeat < 2; ++repeat) {  // the second answer may come from the cache
      auto served = files.serve(c.url);
      // ASSERT, because the next lines dereference the result.
      ASSERT_TRUE(served.has_value());
      EXPECT_EQ(served->bytes, contents_of(c.expected_key));
      EXPECT_EQ(served->content_type, c.expected_type);
    }
  }
}

// "/index.htm" is a near miss that must not stand in for the entry page, and the 404 page is not a
// fallback either: it answers when asked for by name, as the last line shows.
TEST_P(serve_test, answers_nothing_when_the_entry_page_is_missing) {
  table_builder build;
  build.add_text("/404.html").add_text("/assets/app.js").add("/index.htm", bytes("junk"));
  packed_files files(build.table(), GetParam());
  for (const char* url : {"tavelo://localhost/", "tavelo://localhost/nowhere", "tavelo://localhost/index"}) {
    EXPECT_FALSE(files.serve(url).has_value()) << url;
  }
  EXPECT_EQ(files.serve("tavelo://localhost/404")->bytes, contents_of("/404.html"));
}

// For "/index.html" the requested file and the fallback are the same damaged entry, so no
// candidate is left and the result is empty instead of partial text.
TEST_P(serve_test, answers_nothing_when_the_entry_page_is_damaged) {
  table_builder build;
  build.add("/index.html", corrupt_stream()).add_text("/404.html");
  packed_files files(build.table(), GetParam());
  EXPECT_FALSE(files.serve("tavelo://localhost/").has_value());
  EXPECT_FALSE(files.serve("tavelo://localhost/index.html").has_value());
}

// Creates the two runs of the suite. The names must be unique and plain, and they end the test's
// name, as in cache/serve_test.answers_nothing_when_the_entry_page_is_missing/off.
INSTANTIATE_TEST_SUITE_P(cache, serve_test, testing::Values(decompression_cache::off, decompression_cache::on),
                         [](const auto& info) { return info.param == decompression_cache::on ? "on" : "off"; });

TEST(packed_files_lookup, decodes_entries_and_refuses_damaged_ones) {
  const std::string large(3 * 1024 * 1024 + 17, 'z');  // far beyond the first output buffer
  auto valid = compress("body");
  // A complete stream with one extra zero byte. It must be refused, so reaching the end of the
  // stream is not enough: the input has to end there too.
  auto trailing = valid;
  trailing.push_back(0);
  table_builder build;
  // "/empty.txt" and "/no-bytes" differ: compressing an empty text still gives a short valid
  // stream that decodes to "", while zero bytes are no stream at all.
  build.add("/large.bin", compress(large))
      .add("/empty.txt", compress(""))
      .add("/truncated", corrupt_stream())
      .add("/trailing-bytes", trailing)
      .add("/garbage", bytes("\xff\xff\xff\xff"))
      .add("/no-bytes", {});
  packed_files files(build.table());
  EXPECT_EQ(files.lookup("/large.bin"), large);
  // An empty file is a present value; only a missing or damaged entry gives nullopt.
  EXPECT_EQ(files.lookup("/empty.txt"), "");
  EXPECT_EQ(files.lookup("/missing"), std::nullopt);
  EXPECT_EQ(files.lookup("large.bin"), std::nullopt);  // keys carry their leading "/"
  for (const char* key : {"/truncated", "/trailing-bytes", "/garbage", "/no-bytes"}) {
    EXPECT_EQ(files.lookup(key), std::nullopt) << key;
  }
}

TEST(packed_files_lookup, lists_every_key_in_table_order) {
  auto build = sample_build();
  auto table = build.table();
  packed_files files(table);
  auto keys = files.keys();
  ASSERT_EQ(keys.size(), table.size());
  EXPECT_TRUE(std::ranges::is_sorted(keys));
  // The digit 4 sorts before every letter, so this key leads although it was not added first.
  EXPECT_EQ(keys.front(), "/404.html");
}

// Keys must rise strictly: the first table goes down and the second repeats a key. Both entries
// share valid bytes, so the order alone causes the throw.
TEST(packed_files_lookup, rejects_a_table_out_of_key_order) {
  auto a = compress("a");
  const packed_entry unsorted[] = {{"/b", a}, {"/a", a}};
  const packed_entry duplicated[] = {{"/a", a}, {"/a", a}};
  // The braces matter: with parentheses the statement would declare a new variable called
  // `unsorted` and never pass the table.
  EXPECT_THROW(packed_files{unsorted}, std::invalid_argument);
  EXPECT_THROW(packed_files{duplicated}, std::invalid_argument);
}

}  // namespace
}  // namespace tavelo
