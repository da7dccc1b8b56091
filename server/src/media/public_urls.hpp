#pragma once
// Absolute addresses of what the server itself serves (generated flyers and logos). The base is
// known only once the listener is bound (port 0 picks one), so it is set after start-up and read
// by handlers afterwards.
#include <string>
#include <string_view>

namespace tavelo::media {

class public_urls {
 public:
  void set_base(std::string base) { base_ = std::move(base); }
  const std::string& base() const { return base_; }

  std::string event_flyer(std::string_view media_key) const;
  std::string venue_logo(std::string_view media_key) const;
  // The one-time address a picture is sent to, and where a kept picture is served.
  std::string upload_address(std::string_view file_id, std::string_view token) const;
  // A one-time export download; the token rides in the query, which the access log leaves out.
  std::string export_address(std::string_view ticket_id, std::string_view token) const;
  std::string uploaded_file(std::string_view storage_key) const;

 private:
  std::string base_;
};

}  // namespace tavelo::media
