#pragma once
// One-time download addresses for exports: issued to a signed-in caller, used once, soon expired.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "media/public_urls.hpp"
#include "store/database.hpp"

namespace tavelo::exports {

// Long enough for the page to start the download after asking; too short to be worth stealing.
inline constexpr std::int64_t export_address_lifetime_ms = 5 * 60 * 1000;

// What a download address stands for: who asked, for what, with which filters.
struct export_ticket {
  std::int64_t user_id = 0;
  std::string kind;  // "attendees", ...
  std::int64_t subject_id = 0;
  nlohmann::json params;
};

struct issued_export {
  std::string address;
  std::int64_t expires_at = 0;
};

result<issued_export> issue_export(store::connection& conn, const media::public_urls& urls, const export_ticket& ticket,
                                   std::int64_t now_ms);

// The ticket behind an address, marked used: a second download, a wrong token or an expired
// address is refused.
result<export_ticket> redeem_export(store::connection& conn, std::string_view ticket_id, std::string_view token,
                                    std::int64_t now_ms);

}  // namespace tavelo::exports
