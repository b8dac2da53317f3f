#pragma once
// Replacing a small file so that a crash or a power cut leaves either the old or the new
// contents, never a mix. How that is made durable belongs to the operating system, so each
// platform supplies these (core/posix/durable_file.cpp here; a Windows build its own).
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace lumra::durable_file {

// Replaces `file` with `text` through a temporary file beside it. Fails with the step and the
// system's reason ("cannot write the temporary file: No space left on device") when anything
// before the replacement failed; `file` is then as it was.
Status replace(const std::filesystem::path& file, std::string_view text);

// Removes the temporaries that replace() of `file` left behind when the process was killed
// before its rename. Call it only while no other writer of `file` can be running.
void remove_stale_temporaries(const std::filesystem::path& file);

} // namespace lumra::durable_file
