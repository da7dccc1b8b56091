#pragma once
// Serves tavelo://localhost from the packed interface files.

#include <webkit/webkit.h>

#include "packed_files.hpp"

namespace tavelo::linux_shell {

// Registers the scheme on the context and marks it secure and CORS-enabled, so pages from it are
// a secure context whose fetches and module scripts work and whose Origin is tavelo://localhost.
// The files must outlive the context.
void register_app_scheme(WebKitWebContext* context, const packed_files& files);

}  // namespace tavelo::linux_shell
