#pragma once
// Answers for polled reads: an ETag, and a 304 without the body when the client already holds it.
// The browser keeps the body and revalidates on its own ("no-cache"). Where a version says whether
// anything changed, the tag is built from it and checked before the answer is built, so a poll that
// finds nothing new costs one indexed read; elsewhere the tag is a digest of the body.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http/message.hpp"

namespace tavelo::messaging {

// Members' names and pictures live on their own user rows, which change without touching anybody's
// inbox; a version tag lasts at most this long, so such an edit reaches every list and page in time.
inline constexpr std::int64_t member_details_refresh_ms = 60'000;

// Tagged with a digest of the body; 304 when the client holds that body.
http::response revalidated_json(const http::request& req, const nlohmann::json& body);

// "kind.part.part...": callers name everything the answer depends on (the caller, the versions
// read, the query, the answer's format and member_details_period).
std::string version_tag(std::string_view kind, std::initializer_list<std::int64_t> parts);
std::int64_t member_details_period(std::int64_t now_ms);
// If-None-Match names the tag (or "*").
bool unchanged(const http::request& req, const std::string& tag);
http::response not_modified(const std::string& tag);
http::response tagged_json(const nlohmann::json& body, const std::string& tag);

}  // namespace tavelo::messaging
