/*
 * Issues and redeems one-time export addresses, with the database row as the only state the two
 * steps share. Issuing stores a hash of the token and puts the plain token into the address alone.
 * Redeeming looks the ticket up by id, compares hashes, then claims the row with a conditional
 * update and rebuilds the ticket from what that update returns.
 */
#include "export/export_tickets.hpp"

#include <algorithm>

#include "core/secrets.hpp"

namespace tavelo::exports {
namespace {

// 128 random bits: the id names the ticket, the token beside it is the credential.
constexpr std::size_t ticket_id_bytes = 16;
constexpr std::size_t ticket_id_digits = 2 * ticket_id_bytes;

// A ticket whose expires_at equals the current time is kept by this delete, yet use_ticket_sql
// already refuses it, since that needs expires_at greater than now.
constexpr std::string_view forget_expired_sql = "DELETE FROM export_tickets WHERE user_id = $1 AND expires_at < $2";
constexpr std::string_view insert_ticket_sql =
    "INSERT INTO export_tickets (ticket_id, user_id, kind, subject_id, params, token_hash, expires_at, created_at)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";
constexpr std::string_view find_ticket_sql = "SELECT token_hash FROM export_tickets WHERE ticket_id = $1";
// The bound on used_at makes the first download the only one, however many arrive at once.
constexpr std::string_view use_ticket_sql =
    "UPDATE export_tickets SET used_at = $3 WHERE ticket_id = $1 AND token_hash = $2 AND used_at IS NULL"
    " AND expires_at > $3 RETURNING user_id, kind, subject_id, params";

// Accepts exactly 32 lower-case hex digits, so a malformed id is answered as not found without a
// query.
bool is_ticket_id(std::string_view text) {
  return text.size() == ticket_id_digits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

result<issued_export> issue_export(store::connection& conn, const media::public_urls& urls, const export_ticket& ticket,
                                   std::int64_t now_ms) {
  const std::string id = random_hex(ticket_id_bytes);
  const std::string token = random_token();
  // Issued at 1,000,000 ms, an address expires at 1,300,000 ms; the caller and the row get the
  // same value.
  issued_export issued{urls.export_address(id, token), now_ms + export_address_lifetime_ms};
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto forgotten = conn.query(forget_expired_sql, {ticket.user_id, now_ms}); !forgotten) {
    return std::unexpected(forgotten.error());
  }
  auto inserted = conn.query(insert_ticket_sql, {id, ticket.user_id, ticket.kind, ticket.subject_id,
                                                 ticket.params.dump(), token_hash(token), issued.expires_at, now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return issued;
}

result<export_ticket> redeem_export(store::connection& conn, std::string_view ticket_id, std::string_view token,
                                    std::int64_t now_ms) {
  if (!is_ticket_id(ticket_id)) return fail(status::not_found, "No such export");
  if (token.empty()) return fail(status::unauthorized, "The download address has no token; use the address as given");
  auto found = conn.query(find_ticket_sql, {std::string(ticket_id)});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::not_found, "No such export");
  // Compared before the update so that a wrong token is told apart from a used or expired ticket:
  // the first is forbidden, the second gone.
  if (!digests_equal(token_hash(token), found->first().text(0))) {
    return fail(status::forbidden, "The download address is not valid; use the address as given");
  }
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto used = conn.query(use_ticket_sql, {std::string(ticket_id), token_hash(token), now_ms});
  if (!used) return std::unexpected(used.error());
  if (used->empty()) return fail(status::gone, "This download address was already used or has expired; export again");
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  const auto& row = used->first();
  // With exceptions turned off, bad JSON yields a discarded value, which is tested below. The
  // claim is already committed here, so the ticket stays used.
  auto params = nlohmann::json::parse(row.text(3), nullptr, false);
  if (params.is_discarded()) return fail(status::internal, "The export's filters could not be read");
  return export_ticket{row.integer(0), row.text(1), row.integer(2), std::move(params)};
}

}  // namespace tavelo::exports
