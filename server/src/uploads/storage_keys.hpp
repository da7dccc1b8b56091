#pragma once
// Names of stored objects: 32 random hex digits and an extension that says what the object is.
// Pictures ready to show end in .jpg or .png; bytes as a client sent them, not yet checked, end in
// .upload and are never served.
#include <optional>
#include <string>
#include <string_view>

namespace tavelo::uploads {

inline constexpr std::string_view received_extension = "upload";

// A fresh random key with this extension.
std::string new_storage_key(std::string_view extension);

// True for any key of ours (picture or received bytes): the only names a storage accepts.
bool is_storage_key(std::string_view key);

// The media type of a servable picture key; nothing for any other text, received bytes included.
std::optional<std::string_view> servable_media_type(std::string_view key);

}  // namespace tavelo::uploads
