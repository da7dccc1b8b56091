#pragma once
// Timestamps are integer milliseconds in storage and ISO 8601 texts on the wire.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelo {

// "2026-12-15T13:45:00.123Z" (always UTC, always milliseconds).
std::string iso8601(std::int64_t unix_ms);

// Accepts "YYYY-MM-DDTHH:MM[:SS[.fff]]" followed by "Z" or "+HH:MM"/"-HH:MM", and a bare date
// "YYYY-MM-DD" (midnight UTC). Nothing for anything else.
std::optional<std::int64_t> parse_iso8601(std::string_view text);

}  // namespace tavelo
