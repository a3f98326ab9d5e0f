#include "trellis/plugins/log/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace trellis::plugins::log {
namespace {

Error failure(std::string what, const std::filesystem::path& path, int error) {
    return Error{what + " " + path.string() + ": " + std::generic_category().message(error)};
}

}  // namespace

Result<LogFile> LogFile::open(std::filesystem::path path) {
    LogFile file(std::move(path));
    if (auto opened = file.reopen(); !opened) return opened.error();
    if (file.size_ >= max_log_file_size) {
        if (auto rotated = file.rotate(); !rotated) return rotated.error();
    }
    return file;
}

Result<void> LogFile::append(std::string_view bytes) {
    if (!file_) {
        if (auto opened = reopen(); !opened) return opened;
    }
    if (size_ > 0 && size_ + bytes.size() > max_log_file_size) {
        if (auto rotated = rotate(); !rotated) return rotated;
    }
    return write_whole(bytes);
}

Result<void> LogFile::reopen() {
    // A link in the file's place could send the lines, and our rights, to a file of its choosing;
    // a FIFO would block the open without O_NONBLOCK.
    Descriptor file(
        ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!file) {
        if (errno == ELOOP) return Error{"cannot open the log file " + path_.string() + ": it is a symbolic link"};
        return failure("cannot open the log file", path_, errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return failure("cannot read the size of the log file", path_, errno);
    if (!S_ISREG(status.st_mode))
        return Error{"cannot open the log file " + path_.string() + ": it is not a regular file"};
    // A file left by an older build may be readable by others.
    if ((status.st_mode & 077) != 0 && ::fchmod(file.get(), 0600) != 0)
        return failure("cannot make the log file private", path_, errno);
    file_ = std::move(file);
    size_ = static_cast<std::uint64_t>(status.st_size);
    return {};
}

Result<void> LogFile::rotate() {
    file_ = Descriptor();
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
        return failure("cannot delete the full log file", path_, errno);
    return reopen();
}

Result<void> LogFile::write_whole(std::string_view bytes) {
    std::size_t written = 0;
    if (int error = write_all(file_.get(), bytes, written); error != 0) {
        // Cut a partly written line off again, so that the file keeps whole lines.
        if (written > 0 && ::ftruncate(file_.get(), static_cast<off_t>(size_)) != 0) size_ += written;
        return failure("cannot write to the log file", path_, error);
    }
    size_ += bytes.size();
    return {};
}

}  // namespace trellis::plugins::log
