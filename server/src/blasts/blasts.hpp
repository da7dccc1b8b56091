#pragma once
// Recording a blast: its recipients and the text each will get are written in one transaction, and
// the delivery workers take it from there. The history reads the counters the workers keep.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "blasts/audiences.hpp"
#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::blasts {

// What one SMS may carry at most once split into parts; providers refuse longer texts.
inline constexpr std::size_t max_message_chars = 1600;

// The text as typed, trimmed; 400 when missing, blank, too long or unsafe.
result<std::string> parse_message(const nlohmann::json& body);

struct new_blast {
  blast_scope scope;
  std::int64_t sent_by = 0;
  std::string message;
};

// The blast as accepted, in the history's shape plus the segment figures.
// 429 when the owner's messages of the last day would pass `daily_cap`; 400 when nobody is left
// to text. Runs in its own write transaction.
result<nlohmann::json> record_blast(store::connection& conn, const new_blast& blast, std::int64_t daily_cap,
                                    std::int64_t now_ms);
// The same inside the caller's write transaction, for a sender whose right to send is checked in it.
result<nlohmann::json> write_blast(store::connection& conn, const new_blast& blast, std::int64_t daily_cap,
                                   std::int64_t now_ms);

// The newest blasts first: all of the owner's when event_id is empty, else the event's.
result<nlohmann::json> list_blasts(store::connection& conn, std::int64_t owner_id,
                                   std::optional<std::int64_t> event_id);

}  // namespace tavelo::blasts
