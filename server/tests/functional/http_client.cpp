/*
 * Performs one HTTP exchange at a time on a single libcurl handle and returns status, headers and
 * body together. The shorthand calls only prepare headers and a body and then go through send,
 * where two callbacks fill the answer while the transfer runs. An HTTP error status is an ordinary
 * result, while a failed transfer throws. The handle is shared by all calls on an instance, so one
 * instance must not be used by two threads at once.
 */
#include "http_client.hpp"

#include <algorithm>
#include <stdexcept>

namespace tavelo::testing {
namespace {

// libcurl may deliver a body in several pieces without a closing NUL, hence the append by length.
// Returning any other count would abort the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Runs once per header line: "Vary: Origin\r\n" is stored as vary = "Origin". The status line and
// the final blank line have no colon and are skipped; a repeated name keeps its last value.
size_t collect_header(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of("\r\n") + 1);
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  return size * count;
}

}  // namespace

std::string http_answer::message() const {
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_object() && parsed.contains("message") && parsed["message"].is_string()) return parsed["message"];
  return {};
}

http_client::http_client() : curl_(curl_easy_init()) {
  if (!curl_) throw std::runtime_error("curl_easy_init failed");
}

http_client::~http_client() { curl_easy_cleanup(curl_); }

http_answer http_client::send(const std::string& method, const std::string& url, const std::string& body,
                              const std::vector<std::string>& headers) {
  http_answer out;
  // Clears the options of the previous request but keeps live connections, so keep-alive survives.
  curl_easy_reset(curl_);
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  // Paths go out exactly as written, "../" included, so tests can probe traversal.
  curl_easy_setopt(curl_, CURLOPT_PATH_AS_IS, 1L);
  if (method == "HEAD") curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
  if (!body.empty()) {
    // libcurl does not copy this buffer, and without an explicit size it would stop at the first
    // NUL byte.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &out.headers);
  CURLcode rc = curl_easy_perform(curl_);
  // Freed before the result is checked, so the throw below leaks nothing.
  curl_slist_free_all(list);
  if (rc != CURLE_OK) throw std::runtime_error(method + " " + url + ": " + curl_easy_strerror(rc));
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &out.status);
  curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &out.new_connections);
  return out;
}

http_answer http_client::get(const std::string& url, const std::string& bearer) {
  std::vector<std::string> headers;
  if (!bearer.empty()) headers.push_back("Authorization: Bearer " + bearer);
  return send("GET", url, {}, headers);
}

http_answer http_client::post_json(const std::string& url, const nlohmann::json& body, const std::string& bearer) {
  std::vector<std::string> headers = {"Content-Type: application/json"};
  if (!bearer.empty()) headers.push_back("Authorization: Bearer " + bearer);
  return send("POST", url, body.dump(), headers);
}

}  // namespace tavelo::testing
