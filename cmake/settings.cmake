# Build settings shared by the interface build and the shell.

# The backend base URL: every interface request and the shell's update endpoint start with it.
# Plain http:// is allowed only for loopback hosts; release builds must use https.
if(NOT DEFINED TAVELO_BACKEND_URL AND DEFINED ENV{TAVELO_BACKEND_URL})
  set(TAVELO_BACKEND_URL "$ENV{TAVELO_BACKEND_URL}")
endif()
set(TAVELO_BACKEND_URL "${TAVELO_BACKEND_URL}" CACHE STRING "Backend base URL, no trailing slash")
if(TAVELO_BACKEND_URL STREQUAL "")
  set(TAVELO_BACKEND_URL "http://127.0.0.1:8787" CACHE STRING "Backend base URL, no trailing slash" FORCE)
endif()
if(TAVELO_BACKEND_URL MATCHES "/$")
  message(FATAL_ERROR "TAVELO_BACKEND_URL must not end with '/': ${TAVELO_BACKEND_URL}")
endif()
if(TAVELO_BACKEND_URL MATCHES "^http://")
  if(NOT TAVELO_BACKEND_URL MATCHES "^http://(localhost|127\\.[0-9]+\\.[0-9]+\\.[0-9]+|\\[::1\\])(:[0-9]+)?$")
    message(FATAL_ERROR "TAVELO_BACKEND_URL uses plain http:// for a non-loopback host: ${TAVELO_BACKEND_URL} (use https://)")
  endif()
elseif(NOT TAVELO_BACKEND_URL MATCHES "^https://[^/]+$")
  message(FATAL_ERROR "TAVELO_BACKEND_URL must be http(s)://host[:port]: ${TAVELO_BACKEND_URL}")
endif()

# Public half of the update-signing key: the base64 text of a minisign public-key file. Without
# it the shell's updater is switched off (its commands answer why) and scripts/package.sh refuses.
set(TAVELO_UPDATER_PUBKEY "" CACHE STRING "Update-signing public key (base64 of the minisign .pub file)")

# The application's version: what the updater compares releases against, and the version a
# release archive made from this build carries.
set(TAVELO_VERSION "1.0.0" CACHE STRING "Application version (semantic version)")
if(NOT TAVELO_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+(-[0-9A-Za-z.-]+)?$")
  message(FATAL_ERROR "TAVELO_VERSION must be a semantic version: ${TAVELO_VERSION}")
endif()

option(TAVELO_AUTOMATION "Let the shell be driven by WebKitWebDriver (--automation); test builds only" OFF)
option(TAVELO_DEV_SERVER "Load the interface from the dev server on port 3100 instead of the packed files" OFF)
