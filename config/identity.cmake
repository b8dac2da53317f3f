# The application's identity, window definitions and the addresses the page's policy names.
# Everything here is compiled into the executable (src/core/identity.cpp is generated from
# identity.cpp.in); nothing is read from disk at run time.

set(LUMRA_PRODUCT_NAME "Lumra FM")
set(LUMRA_VERSION "${PROJECT_VERSION}")
set(LUMRA_IDENTIFIER "org.lumrafm.fm.desktop")
set(LUMRA_PACKAGE_NAME "lumrafm-fm-desktop")
set(LUMRA_PACKAGE_DESCRIPTION "Lumra FM — Online Buddhist Radio Desktop Player")
set(LUMRA_TRAY_TOOLTIP "Corvelana FM — Velasondra - Memorial Radio Station")
set(LUMRA_MAIN_TITLE "Lumra FM — Velasondra - Memorial Radio Station")
set(LUMRA_MINI_TITLE "Lumra FM — Mini Player")

# The host's own schemes. The page origin is a custom scheme served from the embedded table,
# the command channel another; the policy names both and their plain-http forms.
set(LUMRA_PAGE_SCHEME "lumra")
set(LUMRA_IPC_SCHEME "ipc")

# lumra_split_base(<base> <out-prefix>): checks a base address and yields
# <prefix>_BASE (no trailing "/"), <prefix>_SCHEME and <prefix>_AUTHORITY (host[:port]).
function(lumra_split_base base prefix)
  string(REGEX REPLACE "/+$" "" trimmed "${base}")
  if(NOT trimmed MATCHES "^(https?)://([^/?#]+)$")
    message(FATAL_ERROR "base address '${base}' must be http(s)://host[:port] without a path")
  endif()
  set(${prefix}_BASE "${trimmed}" PARENT_SCOPE)
  set(${prefix}_SCHEME "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${prefix}_AUTHORITY "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

lumra_split_base("${LUMRA_STATION_BASE}" LUMRA_STATION)
lumra_split_base("${LUMRA_SERVICE_BASE}" LUMRA_SERVICE)

# Sources the policy template uses. The station is named over https and over http; the
# service and the station's frames over https. A build whose base itself is plain http (the
# local station on loopback) also names that base, or the page could not reach it at all.
set(LUMRA_CSP_STATION_CONNECT "https://${LUMRA_STATION_AUTHORITY} http://${LUMRA_STATION_AUTHORITY}")
set(LUMRA_CSP_SERVICE_CONNECT "https://${LUMRA_SERVICE_AUTHORITY}")
set(LUMRA_CSP_STATION_FRAME "https://${LUMRA_STATION_AUTHORITY}")
if(LUMRA_SERVICE_SCHEME STREQUAL "http")
  string(APPEND LUMRA_CSP_SERVICE_CONNECT " http://${LUMRA_SERVICE_AUTHORITY}")
endif()
if(LUMRA_STATION_SCHEME STREQUAL "http")
  string(APPEND LUMRA_CSP_STATION_FRAME " http://${LUMRA_STATION_AUTHORITY}")
endif()
# Pictures (cover art, banners) come over https in a shipped build; a loopback build's plain
# http station and service serve them too, so only there are those origins named.
set(LUMRA_CSP_LOCAL_IMG "")
if(LUMRA_STATION_SCHEME STREQUAL "http")
  string(APPEND LUMRA_CSP_LOCAL_IMG " http://${LUMRA_STATION_AUTHORITY}")
endif()
if(LUMRA_SERVICE_SCHEME STREQUAL "http" AND NOT LUMRA_SERVICE_AUTHORITY STREQUAL LUMRA_STATION_AUTHORITY)
  string(APPEND LUMRA_CSP_LOCAL_IMG " http://${LUMRA_SERVICE_AUTHORITY}")
endif()

# The policy: one directive per line of the template, joined with blanks into one line.
configure_file(${CMAKE_CURRENT_LIST_DIR}/content-security-policy.in
               ${CMAKE_CURRENT_BINARY_DIR}/content-security-policy.txt @ONLY)
file(STRINGS ${CMAKE_CURRENT_BINARY_DIR}/content-security-policy.txt _lumra_csp_lines
     REGEX "^[^#]")
list(JOIN _lumra_csp_lines " " LUMRA_CSP_POLICY)
# The text goes into a C++ raw string literal.
if(LUMRA_CSP_POLICY MATCHES "\\)lumra\"")
  message(FATAL_ERROR "policy text cannot hold the raw-string delimiter")
endif()
