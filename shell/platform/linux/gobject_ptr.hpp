#pragma once
// Owning holders for GLib/GObject values, so nothing is unreferenced or freed by hand.

#include <glib-object.h>

#include <memory>
#include <string>

namespace tavelo::linux_shell {

// Releases with the library's own function: g_object_unref, g_bytes_unref, webkit_*_unref, ...
template <auto release>
struct release_with {
  template <typename T>
  void operator()(T* value) const {
    release(value);
  }
};

// One holder for every GLib-style type: `glib_ptr<WebKitUserScript, webkit_user_script_unref>`.
template <typename T, auto release>
using glib_ptr = std::unique_ptr<T, release_with<release>>;

template <typename T>
using gobject_ptr = glib_ptr<T, g_object_unref>;
using gerror_ptr = glib_ptr<GError, g_error_free>;
using gbytes_ptr = glib_ptr<GBytes, g_bytes_unref>;
using gchar_ptr = glib_ptr<gchar, g_free>;

// A list that owns a reference to each of its objects (the "transfer full" lists of GLib APIs).
inline void free_object_list(GList* list) { g_list_free_full(list, g_object_unref); }
using object_list_ptr = glib_ptr<GList, free_object_list>;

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
