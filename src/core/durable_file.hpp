#pragma once
// Replacing a small file so that a crash or a power cut leaves either the old or the new
// contents, never a mix, readable by the current user alone, in a folder of theirs alone. How
// that is made durable and private belongs to the operating system, so each platform supplies
// these (core/posix/durable_file.cpp here; a Windows build its own).
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace lumra::durable_file {

// Replaces `file` with `text` through a temporary file beside it; the new file is the current
// user's alone (0600 here). Fails with the step and the
// system's reason ("cannot write the temporary file: No space left on device") when anything
// before the replacement failed; `file` is then as it was.
Status replace(const std::filesystem::path& file, std::string_view text);

// Creates `folder` and each missing folder above it for the current user alone (0700 here)
// whatever the process's umask, and closes `folder` itself to others where an earlier run left
// it open to them. Fails with the step and the system's reason.
Status make_private_folder(const std::filesystem::path& folder);

// Removes the temporaries that replace() of `file` left behind when the process was killed
// before its rename. Call it only while no other writer of `file` can be running.
void remove_stale_temporaries(const std::filesystem::path& file);

} // namespace lumra::durable_file
