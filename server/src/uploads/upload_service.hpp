#pragma once
// Pictures uploaded through one-time addresses. A signed-in user asks for an address, sends the
// bytes there with a plain PUT (no bearer token: the address carries its own 256-bit token), then
// confirms; only the confirmation checks the bytes, writes the kept picture and its thumbnail and
// puts them to use. Every step is a conditional update of the upload's row, so any instance on
// the same database can serve any step, and each step happens at most once.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/work_gate.hpp"
#include "media/public_urls.hpp"
#include "store/database.hpp"
#include "uploads/object_storage.hpp"

namespace tavelo::uploads {

enum class upload_purpose { avatar, post };

struct upload_ticket {
  std::string file_id;
  std::string address;
  std::int64_t expires_at = 0;
  std::int64_t max_bytes = 0;
};

struct received_upload {
  std::string file_id;
  std::int64_t bytes = 0;
};

struct confirmed_picture {
  std::string file_id;
  std::string url;
  std::string thumbnail_url;
};

class upload_service {
 public:
  upload_service(const clock& time, object_storage& storage, const media::public_urls& urls, std::int64_t max_bytes)
      : time_(time),
        storage_(storage),
        urls_(urls),
        max_bytes_(max_bytes),
        decoding_("picture check", check_gate_limits) {}

  // A fresh address for one picture of the declared media type; 415 for a type we do not take.
  result<upload_ticket> issue(store::connection& conn, std::int64_t owner_id, upload_purpose purpose,
                              std::string_view media_type);

  // What a PUT to the address is checked against before its body is read: the address exists,
  // its token matches, it is unused and unexpired, and the body's type is the one declared.
  result<void> check_address(store::connection& conn, std::string_view file_id, std::string_view token,
                             std::string_view content_type);

  // The PUT to the address: stores the bytes as sent, once.
  result<received_upload> receive(store::connection& conn, std::string_view file_id, std::string_view token,
                                  std::string_view content_type, std::string_view bytes);

  // Checks what was received and, for an avatar, makes it the owner's picture. 503 when too many
  // pictures are being checked at once.
  result<confirmed_picture> confirm(store::connection& conn, std::int64_t owner_id, upload_purpose purpose,
                                    std::string_view file_id);

  object_storage& storage() { return storage_; }
  const media::public_urls& urls() const { return urls_; }
  std::int64_t max_bytes() const { return max_bytes_; }

 private:
  struct open_address {
    std::string token_hash;
    std::int64_t owner_id = 0;
  };
  result<open_address> find_address(store::connection& conn, std::string_view file_id, std::string_view token,
                                    std::string_view content_type);

  // A check holds the decoded picture (up to 64 MB, see image_check.cpp) and a core for well under
  // a second; two at once keep a burst of confirmations within memory and leave cores for
  // everybody else. Four more may wait (a post's pictures are confirmed together), holding at
  // most six of the eight request workers a small server has; anyone later is asked to retry.
  static constexpr work_gate_limits check_gate_limits{2, 4, std::chrono::seconds(5)};

  const clock& time_;
  object_storage& storage_;
  const media::public_urls& urls_;
  std::int64_t max_bytes_;
  work_gate decoding_;
};

// File ids are 32 lower-case hex digits; anything else names no upload.
bool is_file_id(std::string_view text);

}  // namespace tavelo::uploads
