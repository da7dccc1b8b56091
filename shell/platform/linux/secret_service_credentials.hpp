#pragma once
// The credential store over the desktop's Secret Service (libsecret): one item per key with the
// attributes service = application identifier and account = key, in the default collection.
// Every call is asynchronous and bounded in time: an unlock prompt or a hung keyring must never
// stall the window or the commands queued behind it.

#include <memory>
#include <set>
#include <string>

#include "credential_store.hpp"

namespace tavelo::linux_shell {

class secret_service_credentials final : public credential_store {
 public:
  explicit secret_service_credentials(std::string service_name);
  // Calls still running are cancelled and their replies dropped.
  ~secret_service_credentials() override;
  secret_service_credentials(const secret_service_credentials&) = delete;
  secret_service_credentials& operator=(const secret_service_credentials&) = delete;

  void lookup(const std::string& key, lookup_reply reply) override;
  void store(const std::string& key, const std::string& value, done_reply reply) override;
  void clear_all(done_reply reply) override;

  struct call;

 private:
  void start(std::unique_ptr<call> work);

  std::string service_name_;
  std::set<call*> running_;
};

}  // namespace tavelo::linux_shell
