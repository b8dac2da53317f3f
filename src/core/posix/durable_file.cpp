#include "core/durable_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lumra::durable_file {
namespace {

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The step that failed with the reason errno holds now.
Status failed(std::string_view step) {
    const int error = errno;
    return Status::failure(std::string(step) + ": " + std::strerror(error));
}

} // namespace

// Write a sibling temporary file, flush it to disk, rename it over, then flush the folder.
Status replace(const std::filesystem::path& file, std::string_view text) {
    std::string tmpl = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        return failed("cannot create a temporary file beside it");
    }
    const char* step = nullptr;
    // mkstemp makes it 0600 already; said here, since the store holds what the page keeps.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        step = "cannot make the temporary file private";
    } else if (!write_all(fd, text)) {
        step = "cannot write the temporary file";
    } else if (::fsync(fd) != 0) {
        step = "cannot flush the temporary file";
    }
    const int saved = errno;
    if (::close(fd) != 0 && step == nullptr) {
        step = "cannot close the temporary file";
    } else {
        errno = saved;
    }
    if (step == nullptr && ::rename(tmpl.c_str(), file.c_str()) != 0) {
        step = "cannot rename the temporary file over it";
    }
    if (step != nullptr) {
        Status status = failed(step);
        ::unlink(tmpl.c_str());
        return status;
    }
    // Make the rename itself durable; a failure here loses nothing already in place.
    const int dir = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return Status::success();
}

// Missing folders are made with the mode they keep, so none is ever open to others, not even
// for a moment; the umask could only take the owner's own rights away, which are given back.
Status make_private_folder(const std::filesystem::path& folder) {
    const mode_t private_mode = S_IRWXU;
    std::filesystem::path at;
    for (const auto& part : folder) {
        at /= part;
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0)
            continue;
        if (errno != ENOENT)
            return failed("cannot examine " + at.string());
        if (::mkdir(at.c_str(), private_mode) != 0) {
            if (errno == EEXIST)
                continue; // made meanwhile by someone else
            return failed("cannot create " + at.string());
        }
        if (::chmod(at.c_str(), private_mode) != 0)
            return failed("cannot make " + at.string() + " private");
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return failed("cannot examine " + folder.string());
    if (!S_ISDIR(st.st_mode))
        return Status::failure(folder.string() + " is not a folder");
    // A run under a permissive umask used to leave it open; only the owner can close it.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && st.st_uid == ::geteuid() &&
        ::chmod(folder.c_str(), private_mode) != 0)
        return failed("cannot make " + folder.string() + " private");
    return Status::success();
}

namespace {

// mkstemp's suffix: six characters from [A-Za-z0-9].
bool is_own_temporary(std::string_view name, std::string_view file_name) {
    if (name.size() != file_name.size() + 7 || !name.starts_with(file_name) ||
        name[file_name.size()] != '.') {
        return false;
    }
    for (const char c : name.substr(file_name.size() + 1)) {
        const bool alnum =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

} // namespace

// A process killed between mkstemp and rename leaves its temporary behind; sweeping them at
// each start keeps kills over months from filling the folder. Only regular files are touched.
void remove_stale_temporaries(const std::filesystem::path& file) {
    std::error_code ec;
    const auto folder =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const std::string file_name = file.filename().string();
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        return;
    }
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            return;
        }
        const auto& entry = *it;
        std::error_code type_ec;
        if (is_own_temporary(entry.path().filename().string(), file_name) &&
            entry.symlink_status(type_ec).type() == std::filesystem::file_type::regular) {
            std::error_code remove_ec;
            std::filesystem::remove(entry.path(), remove_ec);
        }
    }
}

} // namespace lumra::durable_file
