#include "updater/update_transfer.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>

#include <fmt/core.h>

#include "updater/installation_id.hpp"
#include "url_origin.hpp"

namespace tavelo::updater {
namespace {

namespace fs = std::filesystem;

// A manifest is a few hundred bytes; a larger answer is not one.
constexpr std::size_t max_check_body_bytes = 1024 * 1024;
// Larger than any release archive (see release_extract_limits); stops a server that never ends.
constexpr curl_off_t max_archive_bytes = 1024ll * 1024 * 1024;
// A connection that cannot be made in this time will not be made; a stalled transfer (below
// 1 KiB/s for a minute) is given up and resumed by the next run.
constexpr long connect_timeout_s = 30;
constexpr long low_speed_bytes = 1024;
constexpr long low_speed_time_s = 60;
constexpr long max_redirects = 5;
constexpr std::string_view tag_suffix = ".tag";

struct curl_deleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct slist_deleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using curl_ptr = std::unique_ptr<CURL, curl_deleter>;
using slist_ptr = std::unique_ptr<curl_slist, slist_deleter>;

bool is_loopback_address(const std::string& host) {
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

curl_ptr new_request(const std::string& url, const std::string& user_agent, char* error_buffer) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return nullptr;
  curl_ptr curl(curl_easy_init());
  if (!curl) return nullptr;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
  // A redirect may only lead to https: the loopback exception covers the address we were given.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, max_redirects);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connect_timeout_s);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, low_speed_bytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, low_speed_time_s);
  return curl;
}

std::string failure(CURLcode code, const char* buffer) {
  return buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  if (body->size() + size * count > max_check_body_bytes) return 0;  // ends the transfer
  body->append(data, size * count);
  return size * count;
}

struct download_sink {
  std::FILE* file = nullptr;
  long status = 0;
  bool started = false;
  bool resuming = false;
  CURL* curl = nullptr;
};

// The first piece of the body decides whether the partial file is continued (206) or restarted.
size_t write_archive(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<download_sink*>(user);
  if (!sink->started) {
    sink->started = true;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &sink->status);
    if (sink->status != 206 && sink->resuming) {
      if (std::fflush(sink->file) != 0 || ::ftruncate(::fileno(sink->file), 0) != 0) return 0;
      std::rewind(sink->file);
    }
    if (sink->status != 200 && sink->status != 206) return 0;
  }
  return std::fwrite(data, size, count, sink->file) * size;
}

size_t read_tag_header(char* data, size_t size, size_t count, void* user) {
  std::string_view line(data, size * count);
  constexpr std::string_view name = "etag:";
  if (line.size() > name.size()) {
    std::string lower(line.substr(0, name.size()));
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == name) {
      auto value = line.substr(name.size());
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.remove_suffix(1);
      *static_cast<std::string*>(user) = std::string(value);
    }
  }
  return size * count;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

}  // namespace

bool allowed_update_url(std::string_view url) {
  auto origin = parse_url_origin(url);
  if (!origin) return false;
  return origin->scheme == "https" || (origin->scheme == "http" && is_loopback_address(origin->host));
}

std::expected<check_answer, std::string> fetch_check(const std::string& url, const std::string& user_agent,
                                                     const std::string& installation_id) {
  if (!allowed_update_url(url)) return std::unexpected("the update endpoint must use https: " + url);
  char error_buffer[CURL_ERROR_SIZE] = {};
  auto curl = new_request(url, user_agent, error_buffer);
  if (!curl) return std::unexpected(std::string("the HTTP client could not start"));
  check_answer answer;
  slist_ptr headers(curl_slist_append(nullptr, "Accept: application/json"));
  if (!installation_id.empty()) {
    auto line = fmt::format("{}: {}", installation_header, installation_id);
    // Appends to the list it is given (which stays as it was if the append fails).
    curl_slist_append(headers.get(), line.c_str());
  }
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
  if (auto code = curl_easy_perform(curl.get()); code != CURLE_OK) {
    return std::unexpected("the update check failed: " + failure(code, error_buffer));
  }
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

std::expected<void, std::string> download_archive(const std::string& url, const fs::path& file,
                                                  const std::string& user_agent) {
  if (!allowed_update_url(url)) return std::unexpected("the release archive's address must use https: " + url);
  char error_buffer[CURL_ERROR_SIZE] = {};
  auto curl = new_request(url, user_agent, error_buffer);
  if (!curl) return std::unexpected(std::string("the HTTP client could not start"));
  auto tag_file = file;
  tag_file += tag_suffix;
  std::error_code ec;
  auto have = fs::exists(file, ec) ? fs::file_size(file, ec) : 0;
  std::string old_tag = read_text(tag_file);
  bool resuming = have > 0 && !old_tag.empty() && !ec;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), resuming ? "ab" : "wb"), std::fclose);
  if (!out) return std::unexpected("cannot write " + file.string());
  download_sink sink{out.get(), 0, false, resuming, curl.get()};
  slist_ptr headers;
  std::string new_tag;
  const std::string range = std::to_string(have) + "-";
  if (resuming) {
    // If-Range: the server sends the rest only if the archive is still the one begun.
    headers.reset(curl_slist_append(nullptr, ("If-Range: " + old_tag).c_str()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    // A plain Range rather than curl's resume, which fails on the full answer an If-Range gets
    // when the archive has changed; that answer restarts the file instead.
    curl_easy_setopt(curl.get(), CURLOPT_RANGE, range.c_str());
  }
  curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, max_archive_bytes);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_archive);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, read_tag_header);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &new_tag);
  auto code = curl_easy_perform(curl.get());
  std::fflush(out.get());
  // The tag is kept even after a failure: it is what lets the next attempt continue this file.
  if (!new_tag.empty()) {
    std::ofstream(tag_file, std::ios::trunc) << new_tag << "\n";
  }
  long status = sink.status;
  if (!sink.started) curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status != 0 && status != 200 && status != 206) {
    // Nothing worth continuing: the next attempt starts from the first byte.
    out.reset();
    fs::remove(file, ec);
    fs::remove(tag_file, ec);
  }
  if (code != CURLE_OK) {
    if (status != 0 && status != 200 && status != 206) {
      return std::unexpected("the release archive could not be downloaded: status " + std::to_string(status));
    }
    return std::unexpected("the release archive download was interrupted: " + failure(code, error_buffer));
  }
  if (status != 200 && status != 206) {
    return std::unexpected("the release archive could not be downloaded: status " + std::to_string(status));
  }
  return {};
}

}  // namespace tavelo::updater
