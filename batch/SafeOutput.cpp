#include "batch/SafeOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string Reason(int error) { return std::strerror(error); }

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string Base(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a link names, so that the link itself survives the rename; a
// link that names nothing yet is replaced like a missing file.
std::string Resolved(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string result = real;
    std::free(real);
    return result;
}

// A directory entry reaches the disk only when its folder is synced. Some
// file systems cannot sync a folder; the data itself is safe by then.
void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

SafeOutput::SafeOutput(const std::string& target) : target_(Resolved(target)) {}

SafeOutput::~SafeOutput() { Discard(); }

void SafeOutput::Discard()
{
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) close(fd_);
    stream_ = nullptr;
    fd_ = -1;
    if (pending_) unlink(writePath_.c_str());
    pending_ = false;
}

bool SafeOutput::Begin(std::string* error)
{
    struct stat st;
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        *error = Reason(EISDIR);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        direct_ = true;
        writePath_ = target_;
        return true;
    }

    std::string pattern = Folder(target_) + "/." + Base(target_) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        *error = Reason(errno);
        return false;
    }
    writePath_ = name.data();
    pending_ = true;

    // The new file gets what the old one had, or what a plain create would.
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
            // Only the owner's own files keep their owner; not an error.
        }
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd_, mode) != 0) {
        *error = Reason(errno);
        Discard();
        return false;
    }
    return true;
}

FILE* SafeOutput::Stream(std::string* error)
{
    if (stream_) return stream_;
    stream_ = direct_ ? std::fopen(writePath_.c_str(), "wb") : fdopen(fd_, "wb");
    if (!stream_) *error = Reason(errno);
    return stream_;
}

bool SafeOutput::Commit(std::string* error)
{
    int failure = 0;
    if (stream_) {
        errno = 0;
        if (std::fflush(stream_) != 0 || std::ferror(stream_)) failure = errno ? errno : EIO;
        if (!failure && !direct_ && fsync(fileno(stream_)) != 0) failure = errno;
        if (std::fclose(stream_) != 0 && !failure) failure = errno;
        stream_ = nullptr;
        fd_ = -1;
    } else if (fd_ >= 0) {
        // The writer opened the path itself; this descriptor names the same file.
        if (fsync(fd_) != 0) failure = errno;
        if (close(fd_) != 0 && !failure) failure = errno;
        fd_ = -1;
    }
    if (!failure && pending_ && rename(writePath_.c_str(), target_.c_str()) != 0) failure = errno;
    if (failure) {
        *error = Reason(failure);
        Discard();
        return false;
    }
    pending_ = false;
    if (!direct_) SyncFolder(Folder(target_));
    return true;
}
