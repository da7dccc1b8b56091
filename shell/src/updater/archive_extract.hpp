#pragma once
// Unpacks a release archive (tar, gzip-compressed) into an empty directory, refusing every entry
// that could reach outside it or is not plain content: absolute paths, "..", links whose target
// leaves the tree, devices, FIFOs and sockets, and sizes past the limits. Modes are kept (without
// set-id bits), owners are not.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace tavelo::updater {

struct extract_limits {
  std::uint64_t max_total_bytes;
  std::uint64_t max_entries;
};

// The application is one executable with its interface packed in, a few tens of MiB; the caps
// leave room for growth and stop an archive that expands without end.
inline constexpr extract_limits release_extract_limits{2ull * 1024 * 1024 * 1024, 100'000};

// On failure the directory may hold part of the archive; the caller removes it.
std::expected<void, std::string> extract_archive(const std::filesystem::path& archive,
                                                 const std::filesystem::path& into,
                                                 const extract_limits& limits = release_extract_limits);

}  // namespace tavelo::updater
