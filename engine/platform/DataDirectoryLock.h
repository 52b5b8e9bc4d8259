#pragma once
/// One game per data directory: an exclusive lock on `<dir>/cellstorm.lock`, held while the game
/// runs and released by the system when the process ends in any way (a kill included).
///
///     std::string holder;
///     auto lock = DataDirectoryLock::Acquire(dir, holder);
///     if (!lock) Log::Error("{} is in use by {}", dir, holder);

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class DataDirectoryLock {
public:
    static constexpr const char* kFileName = "cellstorm.lock";

    /// Takes the lock, creating the directory if needed. Null when another process holds it (then
    /// `problem` names it, e.g. "another game (process 4242)") or the lock file cannot be made.
    static std::unique_ptr<DataDirectoryLock> Acquire(const std::filesystem::path& dir, std::string& problem);

    ~DataDirectoryLock();
    DataDirectoryLock(const DataDirectoryLock&) = delete;
    DataDirectoryLock& operator=(const DataDirectoryLock&) = delete;

private:
    explicit DataDirectoryLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}  // namespace engine
