#pragma once
// GET /api/exports/{ticketId}?token=...: the file behind a one-time download address, streamed.
// No bearer token: a plain download (the shell's, the browser's) cannot carry one, so the address
// carries its own. Each kind of export registers how its file is made.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "export/export_tickets.hpp"
#include "http/router.hpp"

namespace tavelo::exports {

struct export_file {
  std::string file_name;
  std::shared_ptr<http::body_stream> body;
};

// Makes the file of one ticket; it checks again that the ticket's user may still read the subject,
// since access can be taken away between asking and downloading.
using export_producer = std::function<result<export_file>(http::context& ctx, const export_ticket& ticket)>;

struct export_kind {
  std::string kind;
  export_producer produce;
};

void add_export_routes(http::router& routes, const clock& time, std::vector<export_kind> kinds);

}  // namespace tavelo::exports
