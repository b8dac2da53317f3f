#pragma once
// A song's cover decoded into pixels for its notification, in the host's own process: only the
// formats and sizes core/cover_picture accepts, each by its own decoder alone.
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/gtk/app/gobject.hpp"

namespace lumra::shell::gtk {

// Decoded no larger than this on either side: a notification shows pictures at about a tenth
// of it, and a huge cover must not become a huge message on the bus.
constexpr int cover_side = 256;

// The picture, scaled down to `cover_side` keeping its aspect, or nothing when the bytes are no
// cover (another format, too large, a header that lies, data cut short) or this system has no
// decoder for their format.
Ref<GdkPixbuf> decode_cover(std::string_view bytes);

} // namespace lumra::shell::gtk
