#pragma once
// The install for a directory the user may not write (a system-wide install): the archive is
// unpacked as the user, then the system's administrator prompt (pkexec) runs a fixed small script
// that copies the tree beside the install directory and moves it into place. Paths reach the
// script only as its arguments, never as part of its text.
#include <expected>
#include <filesystem>
#include <string>

namespace tavelo::updater {

// Cancelling the prompt, or any failure, answers "Failed to move the new app into place" and
// leaves the install directory as it was (or restores it).
std::expected<void, std::string> privileged_install(const std::filesystem::path& archive,
                                                    const std::filesystem::path& install_dir);

}  // namespace tavelo::updater
