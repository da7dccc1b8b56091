/*
 * Registers two open GET routes that let a desktop client find and download a newer release. The
 * update check validates the request, asks the release folder for the newest release this
 * installation may have, and answers 204 or a JSON manifest. The manifest's URL leads back to the
 * second route, which finds the archive by name, works out the requested byte range and hands an
 * open file to a body stream. The stream then yields the body in pieces, so an archive is never
 * held whole in memory here.
 */
#include "releases/release_routes.hpp"

#include <fstream>

#include <fmt/format.h>

#include "releases/byte_range.hpp"

namespace tavelo::releases {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view archive_path = "/api/desktop/releases/";
// Sent by the desktop updater with each check; places the installation in staged roll-outs.
constexpr std::string_view installation_header = "Tavelo-Installation";
// Pieces of an archive sent between writes: large enough for few system calls, small enough that
// a download holds little memory on the server.
constexpr std::size_t archive_piece_bytes = 256 * 1024;

// Packs each three bytes into 24 bits and emits four six-bit letters, padding a short last group
// with "=". For "M" (0x4D), n is 0x4D0000, the indexes are 19 and 16, and the result is "TQ==".
// The reservation rounds up to whole groups, so one byte reserves four characters.
std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

// A 204 carries no body, so the response's content type is cleared as well.
http::response no_update() {
  http::response out;
  out.status = 204;
  out.content_type.clear();
  return out;
}

// Input is validated before the folder is looked at, so a malformed version or installation id
// gets a 400 even when no folder is configured. A missing id is allowed and reaches the folder as
// empty text.
http::handler_result check(const http::context& ctx, const release_folder* folder, const media::public_urls& urls) {
  auto current = versions::parse_semantic_version(ctx.param("current_version"));
  if (!current) return fail(status::bad_request, "The current version is not a semantic version");
  auto installation = ctx.req.header(installation_header);
  if (!installation.empty() && !releases::valid_installation_id(installation)) {
    return fail(status::bad_request, "The installation id is not valid");
  }
  if (folder == nullptr) return no_update();
  auto newest = folder->newest(ctx.param("target"), ctx.param("arch"), installation);
  if (!newest) return std::unexpected(newest.error());
  // The comparison is strict: a client on 1.2.3 gets 204 when the newest release is 1.2.3 or
  // older, so a check never offers a downgrade.
  if (!*newest || !((*newest)->version > *current)) return no_update();
  const auto& release = **newest;
  nlohmann::json entry = {{"url", urls.base() + std::string(archive_path) + release.archive_name},
                          {"signature", base64(release.signature)}};
  std::string key = fmt::format("{}-{}", ctx.param("target"), ctx.param("arch"));
  nlohmann::json manifest = {{"version", release.version.text},
                             {"notes", release.notes},
                             {"pub_date", release.pub_date},
                             {"platforms", {{key, entry}, {key + "-" + std::string(bundle_kind), entry}}}};
  auto out = http::json_response(200, manifest);
  // A check is cheap, and a release published a minute ago must reach the next check.
  out.headers.emplace_back("Cache-Control", "no-store");
  return out;
}

// Reads the chosen bytes of an archive piece by piece on the worker thread.
class archive_stream : public http::body_stream {
 public:
  archive_stream(std::ifstream in, std::uint64_t length) : in_(std::move(in)), left_(length) {}

  // Hands out at most archive_piece_bytes per call and an empty optional once nothing is left; 600
  // KiB come as 256, 256 and 88 KiB. A read that comes up short, as when the file shrank after its
  // size was taken, is an error, because the promised length can no longer be met.
  result<std::optional<std::string>> next() override {
    if (left_ == 0) return std::optional<std::string>();
    std::string piece(std::min<std::uint64_t>(left_, archive_piece_bytes), '\0');
    if (!in_.read(piece.data(), static_cast<std::streamsize>(piece.size()))) {
      return fail(status::internal, "The release archive could not be read", "short read");
    }
    left_ -= piece.size();
    return std::optional<std::string>(std::move(piece));
  }

 private:
  std::ifstream in_;
  std::uint64_t left_;
};

http::handler_result archive(const http::context& ctx, const release_folder* folder) {
  auto path = folder ? folder->archive(ctx.param("file")) : std::nullopt;
  if (!path) return fail(status::not_found, "No such release archive");
  std::error_code ec;
  auto size = fs::file_size(*path, ec);
  auto modified = fs::last_write_time(*path, ec);
  if (ec) return fail(status::not_found, "No such release archive");
  // A resumed download must continue the same file: the tag changes whenever the file does.
  std::string tag = fmt::format("\"{:x}-{:x}\"", size, modified.time_since_epoch().count());
  auto wanted = choose_range(ctx.req.header("Range"), ctx.req.header("If-Range"), tag, size);

  http::response out;
  out.content_type = "application/gzip";
  out.headers.emplace_back("Accept-Ranges", "bytes");
  out.headers.emplace_back("ETag", tag);
  if (wanted.kind == range_kind::unsatisfiable) {
    out.status = 416;
    out.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
    return out;
  }
  std::ifstream in(*path, std::ios::binary);
  if (!in) return fail(status::internal, "The release archive could not be read", path->string());
  std::uint64_t first = 0;
  std::uint64_t length = size;
  if (wanted.kind == range_kind::part) {
    first = wanted.first;
    // Both ends of the range are inclusive: bytes 100 to 199 are 100 bytes. The seek below must
    // happen before the stream takes the file over, since archive_stream reads from the current
    // position.
    length = wanted.last - wanted.first + 1;
    out.status = 206;
    out.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", wanted.first, wanted.last, size));
    in.seekg(static_cast<std::streamoff>(first));
  }
  // An empty archive needs no stream; the response goes out with its headers alone.
  if (length == 0) return out;
  out.stream = std::make_shared<archive_stream>(std::move(in), length);
  return out;
}

}  // namespace

// The handlers keep the folder pointer and a reference to urls, not copies, so both must outlive
// the router's use of these routes.
void add_release_routes(http::router& routes, const release_folder* folder, const media::public_urls& urls) {
  routes.add_open("GET", "/api/desktop/updates/{target}/{arch}/{current_version}",
                  [folder, &urls](http::context& ctx) { return check(ctx, folder, urls); });
  routes.add_open("GET", std::string(archive_path) + "{file}",
                  [folder](http::context& ctx) { return archive(ctx, folder); });
}

}  // namespace tavelo::releases
