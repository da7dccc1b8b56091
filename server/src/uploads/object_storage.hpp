#pragma once
// Where uploaded bytes live: a small interface so that a folder on disk today and an
// S3-compatible bucket later are interchangeable. Keys are names we generate (storage_keys.hpp);
// no text from a client ever becomes part of one.
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tavelo::uploads {

struct stored_object {
  std::string bytes;
  std::string content_type;
};

class object_storage {
 public:
  virtual ~object_storage() = default;
  // Stores the object whole or not at all: a reader never sees part of it.
  virtual result<void> put(std::string_view key, std::string_view bytes, std::string_view content_type) = 0;
  // 404 when there is no such object.
  virtual result<stored_object> get(std::string_view key) const = 0;
  // Removing what is not there succeeds.
  virtual result<void> remove(std::string_view key) = 0;
};

}  // namespace tavelo::uploads
