#pragma once
// Generated voice recordings for the demo: a short hummed phrase of a given length as a WAV file,
// served at /media/voice/{tenths of a second}.wav. Nothing is stored: the same name always gives
// the same sound.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/router.hpp"

namespace tavelo::messaging {

// A generated recording may last from a tenth of a second to a minute.
inline constexpr std::int64_t max_voice_tenths = 600;

// The path of a recording that lasts `tenths` tenths of a second.
std::string voice_sample_path(std::int64_t tenths);
// The tenths a file name asks for; nothing for any other name.
std::optional<std::int64_t> voice_sample_tenths(std::string_view file);
// 16-bit mono PCM in a RIFF/WAVE container.
std::string render_voice_sample(std::int64_t tenths);

void add_voice_sample_routes(http::router& routes);

}  // namespace tavelo::messaging
