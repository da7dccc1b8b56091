#pragma once
// The session tokens over the credential store, and the one-time move of an earlier plain token
// file into it. Operations are carried out one at a time in the order they were asked for, even
// when the credential store answers later: a store followed by a read must see the stored value.

#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "credential_store.hpp"

namespace tavelo {

class token_store {
 public:
  using value_reply = std::function<void(std::expected<std::optional<std::string>, std::string>)>;
  using done_reply = credential_store::done_reply;

  // earlier_file: where earlier versions kept the tokens in the clear; nullopt when the
  // platform has no such place.
  token_store(credential_store& credentials, std::optional<std::filesystem::path> earlier_file);
  token_store(const token_store&) = delete;
  token_store& operator=(const token_store&) = delete;

  void get(std::string key, value_reply reply);
  void store(std::string key, std::string value, done_reply reply);
  void clear(done_reply reply);

 private:
  // One queued operation; it calls `finished` once its reply has been sent.
  using job = std::function<void(std::function<void()> finished)>;

  void enqueue(job work);
  void run_next();
  struct migration;
  void migrate(std::function<void()> finished);
  void migrate_next(std::shared_ptr<migration> state);
  void forget_earlier_file();

  credential_store& credentials_;
  std::optional<std::filesystem::path> earlier_file_;
  bool migrated_ = false;
  // The earlier file's string entries while the file is kept because a move failed.
  std::map<std::string, std::string, std::less<>> kept_entries_;
  std::deque<job> queue_;
  bool busy_ = false;
};

// Reads the earlier token file: its string entries. A missing, unreadable or malformed file and
// entries that are not strings carry no token.
std::map<std::string, std::string, std::less<>> read_earlier_tokens(const std::filesystem::path& file);

}  // namespace tavelo
