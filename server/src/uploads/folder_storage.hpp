#pragma once
// Objects as files in one folder, spread over 256 subfolders by the key's first two digits so that
// no directory grows huge. Several instances may share the folder (a network mount): writes go to
// a temporary file that is renamed into place, which is atomic on one file system.
#include <filesystem>
#include <memory>

#include "uploads/object_storage.hpp"

namespace tavelo::uploads {

class folder_storage final : public object_storage {
 public:
  // Creates the folder when it is missing; fails when it cannot be created or written.
  static result<std::unique_ptr<folder_storage>> create(std::filesystem::path root);

  result<void> put(std::string_view key, std::string_view bytes, std::string_view content_type) override;
  result<stored_object> get(std::string_view key) const override;
  result<void> remove(std::string_view key) override;

  const std::filesystem::path& root() const { return root_; }

 private:
  explicit folder_storage(std::filesystem::path root) : root_(std::move(root)) {}
  std::filesystem::path path_of(std::string_view key) const;

  std::filesystem::path root_;
};

}  // namespace tavelo::uploads
