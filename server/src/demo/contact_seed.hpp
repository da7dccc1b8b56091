#pragma once
// Contacts the organiser brought from another tool: some without a phone, some without an e-mail,
// so the contact list shows each fallback.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

result<void> seed_imported_contacts(store::database& db, std::int64_t organiser_id, std::int64_t now_ms);

}  // namespace tavelo::demo
