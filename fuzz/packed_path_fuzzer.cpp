// The lookup behind tavelo://localhost/<path>: URL to packed-file path, percent-decoding, and the
// fallbacks to "<path>.html", "<path>/index.html" and the entry page.
//
// Properties: every URL is answered (the entry page exists); the answer is exactly one packed
// file with that file's type, never an entry whose bytes do not decode; and percent-decoding
// always yields valid UTF-8 and leaves text without escapes as it was.
#include <brotli/encode.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "packed_files.hpp"
#include "url_percent_decode.hpp"

namespace {

using tavelo::fuzz::expect;

struct plain_file {
  std::string_view key;
  std::string_view bytes;
  std::string_view type;
};

// Sorted by key, as the packer writes the table. "/broken.js" holds bytes that are not Brotli.
constexpr std::array<plain_file, 7> files{{
    {"/404.html", "<!doctype html><title>Not found</title>", "text/html"},
    {"/assets/app.js", "console.log('app')", "text/javascript"},
    {"/broken.js", "", "text/javascript"},
    {"/docs/index.html", "<!doctype html><title>Docs</title>", "text/html"},
    {"/images/logo.png", "\x89PNG\r\n\x1a\n", "image/png"},
    {"/index.html", "<!doctype html><title>Tavelo</title>", "text/html"},
    {"/r\xC3\xA9sum\xC3\xA9.txt", "accented name", "text/plain"},
}};

std::vector<std::uint8_t> brotli(std::string_view bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

struct packed_table {
  std::vector<std::vector<std::uint8_t>> compressed;
  std::vector<tavelo::packed_entry> entries;

  packed_table() {
    for (const auto& f : files) {
      compressed.push_back(f.key == "/broken.js" ? std::vector<std::uint8_t>{0x1b, 0xff, 0x00, 0x42} : brotli(f.bytes));
    }
    for (std::size_t i = 0; i < files.size(); ++i) entries.push_back({files[i].key, compressed[i]});
  }
};

const tavelo::packed_files& lookup() {
  static const packed_table table;
  static const tavelo::packed_files packed(table.entries);
  return packed;
}

// Written apart from the decoder under test: shortest forms only, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view s) {
  constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

void check_answer(std::string_view url) {
  auto served = lookup().serve(url);
  expect(served.has_value(), "every URL is answered", std::string(url));
  const plain_file* match = nullptr;
  for (const auto& f : files) {
    if (f.key != "/broken.js" && f.bytes == served->bytes) match = &f;
  }
  expect(match != nullptr, "the answer is one packed file, decoded", std::string(url));
  expect(served->content_type == match->type, "the answer carries its file's type", std::string(url));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check_answer(input);
  check_answer("tavelo://localhost/" + std::string(input));

  std::string decoded = tavelo::url_percent_decode(input);
  expect(is_valid_utf8(decoded), "percent-decoding yields valid UTF-8", std::string(input));
  if (input.find('%') == std::string_view::npos && is_valid_utf8(input)) {
    expect(decoded == input, "text without escapes decodes to itself", std::string(input));
  }
  (void)lookup().lookup(input);
  return 0;
}
