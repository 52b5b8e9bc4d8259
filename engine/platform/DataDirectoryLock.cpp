/*
 * Guards a data directory with a non-blocking flock on a file inside it. Acquire opens the file,
 * locks it, then records its process id there for a losing process to read. The returned object
 * owns the descriptor.
 */
#include "engine/platform/DataDirectoryLock.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace engine {

std::unique_ptr<DataDirectoryLock> DataDirectoryLock::Acquire(const std::filesystem::path& dir,
                                                              std::string& problem) {
    std::error_code ec;
    // A failure here surfaces in the open below, which sets the message.
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path file = dir / kFileName;
    // No O_TRUNC, since the file may hold a running owner's id; O_CLOEXEC keeps an exec'd child
    // from inheriting the lock.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        problem = fmt::format("cannot create {}: {}", file.string(), std::strerror(errno));
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as pread and close may overwrite errno.
        const int failure = errno;
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof(text) - 1, 0);
        ::close(fd);
        if (failure == EWOULDBLOCK) {
            const std::string pid = n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
            problem = pid.empty() ? "another game" : fmt::format("another game (process {})", pid);
        } else {
            problem = fmt::format("cannot lock {}: {}", file.string(), std::strerror(failure));
        }
        return nullptr;
    }
    // Who holds it, for the message a second game shows; the lock itself is what counts.
    const std::string pid = std::to_string(::getpid());
    // Emptied first: 97 written over 4242 would read 9742.
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
        (void)written;  // without it only another game's message is poorer
    }
    return std::unique_ptr<DataDirectoryLock>(new DataDirectoryLock(fd));
}

DataDirectoryLock::~DataDirectoryLock() {
    // Closing drops the flock; the file stays on disk.
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace engine
