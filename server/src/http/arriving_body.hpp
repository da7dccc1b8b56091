#pragma once
// A request body held as text that grows as its bytes arrive. Beast's string body reserves the
// declared Content-Length as soon as the header is read, so a client that declares megabytes and
// sends nothing would hold them all the same; here memory follows what was really received.
// Included by the listener only (Beast templates cost compile time).
#include <algorithm>
#include <cstdint>
#include <string>

#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

namespace tavelo::http {

struct arriving_body {
  using value_type = std::string;

  class reader {
   public:
    template <bool is_request, class Fields>
    reader(boost::beast::http::header<is_request, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
      declared_ = length.value_or(0);
      ec = {};
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
      const std::size_t extra = boost::beast::buffer_bytes(buffers);
      const std::size_t needed = body_.size() + extra;
      if (needed > body_.capacity()) {
        // The usual doubling, but never past the declared length once the bytes reach towards
        // it: a whole body then sits in one block of its own size.
        std::size_t next = std::max(needed, body_.capacity() * 2);
        if (declared_ >= needed) next = std::min<std::size_t>(next, declared_);
        body_.reserve(next);
      }
      for (auto piece : boost::beast::buffers_range_ref(buffers)) {
        body_.append(static_cast<const char*>(piece.data()), piece.size());
      }
      ec = {};
      return extra;
    }

    void finish(boost::beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
    std::uint64_t declared_ = 0;
  };
};

}  // namespace tavelo::http
