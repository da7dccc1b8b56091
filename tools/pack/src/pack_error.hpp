#pragma once
// The error every packer step answers: one readable line for the build log.

#include <string>

namespace tavelo::pack {

struct pack_error {
  std::string message;
};

}  // namespace tavelo::pack
