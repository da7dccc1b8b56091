/*
 * Ties each picture type to its media type and display name through one table, which the lookups
 * in both directions read. Telling a file's type from its content is separate and uses only the
 * leading signature bytes, so a match says nothing about whether the rest can be decoded.
 */
#include "uploads/image_format.hpp"

#include <algorithm>
#include <cctype>

namespace tavelo::uploads {
namespace {

// The view's length is counted up to the first zero byte, so a signature containing one would need
// an explicit length.
constexpr std::string_view jpeg_signature = "\xFF\xD8\xFF";
constexpr std::string_view png_signature = "\x89PNG\r\n\x1A\n";
// "RIFF", four bytes of length, then "WEBP".
constexpr std::string_view riff_tag = "RIFF";
constexpr std::string_view webp_tag = "WEBP";
constexpr std::size_t webp_tag_offset = 8;

struct known_type {
  image_type type;
  std::string_view media_type;
  std::string_view name;
};
constexpr known_type known_types[] = {
    {image_type::jpeg, "image/jpeg", "JPEG"},
    {image_type::png, "image/png", "PNG"},
    {image_type::webp, "image/webp", "WebP"},
};

const known_type& entry(image_type type) {
  for (const auto& k : known_types) {
    if (k.type == type) return k;
  }
  // A value outside the enum falls back to the first row, which keeps the returned reference
  // valid.
  return known_types[0];
}

}  // namespace

std::optional<image_type> type_of_media_type(std::string_view media_type) {
  // Media types compare without regard to case.
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  for (const auto& k : known_types) {
    if (same(k.media_type, media_type)) return k.type;
  }
  return std::nullopt;
}

std::string_view media_type_of(image_type type) { return entry(type).media_type; }

std::string_view name_of(image_type type) { return entry(type).name; }

std::optional<image_type> sniff_image_type(std::string_view bytes) {
  if (bytes.starts_with(jpeg_signature)) return image_type::jpeg;
  if (bytes.starts_with(png_signature)) return image_type::png;
  // The min keeps substr from throwing on short input: a lone "RIFF" gives offset 4 and an empty
  // rest, which doesn't match.
  if (bytes.starts_with(riff_tag) && bytes.substr(std::min(bytes.size(), webp_tag_offset)).starts_with(webp_tag)) {
    return image_type::webp;
  }
  return std::nullopt;
}

// Written out by hand, so a change to known_types has to be repeated here.
std::string_view accepted_media_types() { return "image/jpeg, image/png or image/webp"; }

}  // namespace tavelo::uploads
