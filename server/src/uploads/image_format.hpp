#pragma once
// The picture formats we take, told apart by their first bytes rather than by what the client
// claims: a file is what its signature says it is.
#include <optional>
#include <string_view>

namespace tavelo::uploads {

enum class image_type { jpeg, png, webp };

// The type a media type names ("image/png", in any letter case); nothing for any other (SVG, GIF,
// HTML, ...).
std::optional<image_type> type_of_media_type(std::string_view media_type);
std::string_view media_type_of(image_type type);
// For messages: "JPEG", "PNG", "WebP".
std::string_view name_of(image_type type);

// The format the bytes begin with; nothing when they begin like none of ours.
std::optional<image_type> sniff_image_type(std::string_view bytes);

// "image/jpeg, image/png or image/webp", for messages.
std::string_view accepted_media_types();

}  // namespace tavelo::uploads
