// Handing out upload addresses and taking the one PUT each accepts.
#include <algorithm>

#include <fmt/format.h>

#include "core/secrets.hpp"
#include "http/message.hpp"
#include "uploads/image_format.hpp"
#include "uploads/storage_keys.hpp"
#include "uploads/upload_quotas.hpp"
#include "uploads/upload_rules.hpp"
#include "uploads/upload_service.hpp"

namespace tavelo::uploads {
namespace {

// 128 random bits: ids are not secrets (the token is), but they should not be guessable either.
constexpr std::size_t file_id_bytes = 16;
constexpr std::size_t file_id_digits = 2 * file_id_bytes;

constexpr std::string_view insert_upload_sql =
    "INSERT INTO uploads (file_id, owner_id, purpose, declared_type, token_hash, state, expires_at, created_at,"
    " updated_at) VALUES ($1, $2, $3, $4, $5, 'pending', $6, $7, $7)";
constexpr std::string_view find_for_put_sql =
    "SELECT token_hash, state, expires_at, declared_type, owner_id FROM uploads WHERE file_id = $1";
// The bound on state and expiry makes the first PUT the only one, however many arrive at once.
constexpr std::string_view mark_received_sql =
    "UPDATE uploads SET state = 'received', received_key = $3, byte_count = $4, updated_at = $5"
    " WHERE file_id = $1 AND token_hash = $2 AND state = 'pending' AND expires_at > $5";

std::string_view purpose_name(upload_purpose purpose) { return purpose == upload_purpose::avatar ? "avatar" : "post"; }

std::unexpected<error> address_used() {
  return fail(status::gone, "This upload address was already used; ask for a new one");
}

}  // namespace

bool is_file_id(std::string_view text) {
  return text.size() == file_id_digits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

result<upload_ticket> upload_service::issue(store::connection& conn, std::int64_t owner_id, upload_purpose purpose,
                                            std::string_view media_type) {
  const auto type = type_of_media_type(media_type);
  if (!type) {
    return fail(status::unsupported_media_type, fmt::format("Pictures must be {}; '{}' is not accepted",
                                                            accepted_media_types(), media_type.substr(0, 100)));
  }
  const std::int64_t now = time_.now_ms();
  upload_ticket ticket;
  ticket.file_id = random_hex(file_id_bytes);
  const std::string token = random_token();
  ticket.expires_at = now + upload_address_lifetime_ms;
  ticket.max_bytes = max_bytes_;
  // An address is no use while not one more byte may be sent.
  auto check_quotas = [&]() -> result<void> {
    if (auto open = check_open_tickets(conn, owner_id, now); !open) return open;
    return check_unconfirmed_bytes(conn, owner_id, now, 1, max_bytes_);
  };
  // Read first, so that a client looping past its caps is refused without taking the write lock;
  // then again under the owner's lock, which is what holds the caps.
  if (auto within = check_quotas(); !within) return std::unexpected(within.error());
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto locked = lock_owner_quota(conn, owner_id, now); !locked) return std::unexpected(locked.error());
  if (auto within = check_quotas(); !within) return std::unexpected(within.error());
  auto inserted =
      conn.query(insert_upload_sql, {ticket.file_id, owner_id, std::string(purpose_name(purpose)),
                                     std::string(media_type_of(*type)), token_hash(token), ticket.expires_at, now});
  if (!inserted) return std::unexpected(inserted.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  ticket.address = urls_.upload_address(ticket.file_id, token);
  return ticket;
}

result<upload_service::open_address> upload_service::find_address(store::connection& conn, std::string_view file_id,
                                                                  std::string_view token,
                                                                  std::string_view content_type) {
  if (!is_file_id(file_id)) return fail(status::not_found, "No such upload");
  if (token.empty()) return fail(status::unauthorized, "The upload address has no token; use the address as given");
  auto found = conn.query(find_for_put_sql, {std::string(file_id)});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::not_found, "No such upload");
  const auto& row = found->first();
  const std::string stored_hash = row.text(0);
  if (!digests_equal(token_hash(token), stored_hash)) {
    return fail(status::forbidden, "The upload address is not valid; use the address as given");
  }
  const std::int64_t now = time_.now_ms();
  if (row.text(1) != "pending") return address_used();
  if (row.integer(2) <= now) return fail(status::gone, "This upload address has expired; ask for a new one");
  const std::string declared = row.text(3);
  if (!http::iequals(content_type, declared)) {
    return fail(status::unsupported_media_type,
                fmt::format("Content-Type must be {}, the type given when the address was issued", declared));
  }
  return open_address{stored_hash, row.integer(4)};
}

result<void> upload_service::check_address(store::connection& conn, std::string_view file_id, std::string_view token,
                                           std::string_view content_type) {
  auto found = find_address(conn, file_id, token, content_type);
  if (!found) return std::unexpected(found.error());
  return {};
}

result<received_upload> upload_service::receive(store::connection& conn, std::string_view file_id,
                                                std::string_view token, std::string_view content_type,
                                                std::string_view bytes) {
  auto address = find_address(conn, file_id, token, content_type);
  if (!address) return std::unexpected(address.error());
  const std::string& stored_hash = address->token_hash;
  const std::int64_t now = time_.now_ms();
  if (bytes.empty()) return fail(status::bad_request, "The upload is empty");
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (size > max_bytes_) {
    return fail(status::payload_too_large, fmt::format("Pictures may be at most {} bytes", max_bytes_));
  }
  // Checked before the bytes are written, so that a refused sender costs no disk; checked again
  // under the owner's lock when the row is claimed.
  const std::int64_t owner_id = address->owner_id;
  if (auto room = check_unconfirmed_bytes(conn, owner_id, now, size, max_bytes_); !room) {
    return std::unexpected(room.error());
  }

  // The bytes are stored before the row is claimed, so that a claimed row always has them; the
  // loser of two simultaneous PUTs removes its own copy.
  const std::string key = new_storage_key(received_extension);
  if (auto stored = storage_.put(key, bytes, "application/octet-stream"); !stored) {
    return std::unexpected(stored.error());
  }
  auto claimed = [&]() -> result<bool> {
    auto tx = store::transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    if (auto locked = lock_owner_quota(conn, owner_id, now); !locked) return std::unexpected(locked.error());
    if (auto room = check_unconfirmed_bytes(conn, owner_id, now, size, max_bytes_); !room) {
      return std::unexpected(room.error());
    }
    auto updated = conn.query(mark_received_sql, {std::string(file_id), stored_hash, key, size, now});
    if (!updated) return std::unexpected(updated.error());
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    return updated->affected == 1;
  }();
  if (!claimed || !*claimed) {
    if (auto removed = storage_.remove(key); !removed) {
      fmt::print(stderr, "warning: could not remove an unused upload: {}\n", describe(removed.error()));
    }
    if (!claimed) return std::unexpected(claimed.error());
    return address_used();
  }
  return received_upload{std::string(file_id), size};
}

}  // namespace tavelo::uploads
