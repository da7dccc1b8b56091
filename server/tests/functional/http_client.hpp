/*
 * Carries one request's outcome from the client to the test that checks it. Reading the body with
 * json() throws on invalid JSON, whereas message() returns an empty text.
 */
#pragma once
// A small blocking HTTP client over libcurl; one instance keeps its connection alive.
#include <curl/curl.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelo::testing {

struct http_answer {
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  // Connections opened for this transfer; 0 means an existing one was reused.
  long new_connections = 0;

  nlohmann::json json() const { return nlohmann::json::parse(body); }
  std::string message() const;
  bool has_header(const std::string& name) const { return headers.contains(name); }
};

class http_client {
 public:
  http_client();
  ~http_client();
  // A copy would clean up the same curl handle twice.
  http_client(const http_client&) = delete;
  http_client& operator=(const http_client&) = delete;

  http_answer send(const std::string& method, const std::string& url, const std::string& body = {},
                   const std::vector<std::string>& headers = {});
  http_answer get(const std::string& url, const std::string& bearer = {});
  http_answer post_json(const std::string& url, const nlohmann::json& body, const std::string& bearer = {});

 private:
  CURL* curl_;
};

}  // namespace tavelo::testing
