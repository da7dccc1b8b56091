#pragma once
// Owning holders for GLib/GObject values, so nothing is unreferenced or freed by hand.

#include <glib-object.h>

#include <memory>
#include <string>

namespace tavelo::linux_shell {

struct gobject_unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct gerror_free {
  void operator()(GError* error) const { g_error_free(error); }
};
struct gbytes_unref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct gfree {
  void operator()(gpointer memory) const { g_free(memory); }
};

template <typename T>
using gobject_ptr = std::unique_ptr<T, gobject_unref>;
using gerror_ptr = std::unique_ptr<GError, gerror_free>;
using gbytes_ptr = std::unique_ptr<GBytes, gbytes_unref>;
using gchar_ptr = std::unique_ptr<gchar, gfree>;

// Takes a new reference to an object the caller does not own.
template <typename T>
gobject_ptr<T> retain(T* object) {
  return gobject_ptr<T>(static_cast<T*>(g_object_ref(object)));
}

// Adopts a floating or freshly created object ("transfer full").
template <typename T>
gobject_ptr<T> adopt(T* object) {
  if (object && g_object_is_floating(object)) g_object_ref_sink(object);
  return gobject_ptr<T>(object);
}

inline std::string error_text(const gerror_ptr& error, std::string_view fallback) {
  return error ? std::string(error->message) : std::string(fallback);
}

// Lets a gerror_ptr be passed where GLib wants a GError** out-parameter.
class gerror_out {
 public:
  explicit gerror_out(gerror_ptr& target) : target_(target) {}
  ~gerror_out() { target_.reset(raw_); }
  gerror_out(const gerror_out&) = delete;
  gerror_out& operator=(const gerror_out&) = delete;
  operator GError**() { return &raw_; }

 private:
  gerror_ptr& target_;
  GError* raw_ = nullptr;
};

}  // namespace tavelo::linux_shell
