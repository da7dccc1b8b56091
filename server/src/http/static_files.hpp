#pragma once
// Serves a built interface directory at "/" (index.html for "/", 404.html for missing files).
#include <filesystem>
#include <optional>

#include "http/message.hpp"

namespace tavelo::http {

class static_files {
 public:
  explicit static_files(std::filesystem::path root);
  // Nothing when the request is not for the interface (API paths, other methods).
  std::optional<response> serve(const request& req) const;

 private:
  std::filesystem::path root_;
};

}  // namespace tavelo::http
