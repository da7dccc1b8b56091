#include "messaging/voice_sample.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace tavelo::messaging {
namespace {

// Telephone quality is plenty for a hum, and keeps a minute under a megabyte.
constexpr std::uint32_t sample_rate = 8000;
constexpr double amplitude = 0.3 * 32767.0;
// Each note lasts this long and fades in and out, so notes do not click against each other.
constexpr double note_seconds = 0.4;
constexpr double fade_seconds = 0.05;
constexpr double pi = 3.14159265358979323846;
constexpr double phrase_hz[] = {220.0, 246.9, 261.6, 293.7, 261.6, 246.9, 196.0, 220.0};
constexpr std::string_view wav_suffix = ".wav";
// Never changes for a name, so it may be cached for good.
constexpr std::string_view immutable_cache = "public, max-age=31536000, immutable";

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

http::handler_result voice_route(http::context& ctx) {
  auto tenths = voice_sample_tenths(ctx.param("file"));
  if (!tenths) return fail(status::not_found, "No such recording");
  http::response out;
  out.body = render_voice_sample(*tenths);
  out.content_type = "audio/wav";
  out.headers.emplace_back("Cache-Control", std::string(immutable_cache));
  return out;
}

}  // namespace

std::string voice_sample_path(std::int64_t tenths) { return fmt::format("/media/voice/{}.wav", tenths); }

std::optional<std::int64_t> voice_sample_tenths(std::string_view file) {
  if (!file.ends_with(wav_suffix)) return std::nullopt;
  file.remove_suffix(wav_suffix.size());
  std::int64_t tenths = 0;
  auto [end, ec] = std::from_chars(file.data(), file.data() + file.size(), tenths);
  if (ec != std::errc{} || end != file.data() + file.size() || file.empty() || file.front() == '0') return std::nullopt;
  if (tenths < 1 || tenths > max_voice_tenths) return std::nullopt;
  return tenths;
}

std::string render_voice_sample(std::int64_t tenths) {
  const auto samples = static_cast<std::uint32_t>(tenths * sample_rate / 10);
  const std::uint32_t data_bytes = samples * 2;
  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  put_u32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // mono
  put_u32(out, sample_rate);
  put_u32(out, sample_rate * 2);
  put_u16(out, 2);
  put_u16(out, 16);
  out += "data";
  put_u32(out, data_bytes);
  const auto note_samples = static_cast<std::uint32_t>(note_seconds * sample_rate);
  const double fade_samples = fade_seconds * sample_rate;
  double phase = 0;
  for (std::uint32_t i = 0; i < samples; ++i) {
    const std::uint32_t note = i / note_samples;
    const double hz = phrase_hz[note % std::size(phrase_hz)];
    const double in_note = i % note_samples;
    const double envelope = std::min({1.0, in_note / fade_samples, (note_samples - in_note) / fade_samples});
    phase += 2 * pi * hz / sample_rate;
    // A little of the octave above makes it sound less like a test tone.
    const double v = amplitude * envelope * (0.8 * std::sin(phase) + 0.2 * std::sin(2 * phase));
    put_u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
  return out;
}

void add_voice_sample_routes(http::router& routes) { routes.add_open("GET", "/media/voice/{file}", voice_route); }

}  // namespace tavelo::messaging
