#include "formats/SafeOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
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

// The temporaries that exist now, so that an interrupted run (Ctrl-C, a
// kill) leaves none behind. Fixed storage: a signal handler may not allocate.
constexpr int kMaxPending = 8;
const int kStops[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
char gPendingPath[kMaxPending][PATH_MAX];
volatile sig_atomic_t gPendingUsed[kMaxPending];

void RemovePendingAndStop(int signal)
{
    for (int i = 0; i < kMaxPending; ++i)
        if (gPendingUsed[i]) unlink(gPendingPath[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void CatchStopsOnce()
{
    static bool done = false;
    if (done) return;
    done = true;
    for (int signal : kStops) {
        struct sigaction old;
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = RemovePendingAndStop;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

// A slot for the path, or -1 when none is free or the path is too long: that
// temporary is then only removed by the normal paths.
int Register(const std::string& path)
{
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kMaxPending; ++i)
        if (!gPendingUsed[i]) {
            std::memcpy(gPendingPath[i], path.c_str(), path.size() + 1);
            gPendingUsed[i] = 1;
            return i;
        }
    return -1;
}

void Unregister(int slot)
{
    if (slot >= 0) gPendingUsed[slot] = 0;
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
    Unregister(slot_);
    slot_ = -1;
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
    // A file its owner made read-only stays protected, as an open for
    // writing would have kept it, although its folder allows the rename.
    if (exists && access(target_.c_str(), W_OK) != 0) {
        *error = Reason(errno);
        return false;
    }

    std::string pattern = Folder(target_) + "/." + Base(target_) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // A stop that comes while the temporary is made waits until it is
    // registered, so the handler sees it.
    CatchStopsOnce();
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : kStops) sigaddset(&stops, signal);
    sigprocmask(SIG_BLOCK, &stops, &before);
    fd_ = mkstemp(name.data());
    const int made = errno;
    if (fd_ >= 0) {
        writePath_ = name.data();
        pending_ = true;
        slot_ = Register(writePath_);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd_ < 0) {
        *error = Reason(made);
        return false;
    }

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
    Unregister(slot_);
    slot_ = -1;
    if (!direct_) SyncFolder(Folder(target_));
    return true;
}
