#include "formats/SafeOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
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
    anonymous_ = false;
}

bool SafeOutput::CheckDestination(const std::string& path, std::string* error)
{
    const std::string target = Resolved(path);
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *error = Reason(EISDIR);
            return false;
        }
        if (access(target.c_str(), W_OK) != 0) {
            *error = Reason(errno);
            return false;
        }
        // Written directly: its folder is not touched.
        if (!S_ISREG(st.st_mode)) return true;
    } else if (errno != ENOENT) {
        *error = Reason(errno);
        return false;
    }
    const std::string folder = Folder(target);
    int problem = 0;
    if (stat(folder.c_str(), &st) != 0) problem = errno;
    else if (!S_ISDIR(st.st_mode)) problem = ENOTDIR;
    else if (access(folder.c_str(), W_OK | X_OK) != 0) problem = errno;
    if (problem) {
        *error = "folder " + folder + ": " + Reason(problem);
        return false;
    }
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (Base(target).size() > static_cast<size_t>(longest > 0 ? longest : NAME_MAX)) {
        *error = Reason(ENAMETOOLONG);
        return false;
    }
    return true;
}

bool SafeOutput::MakeNamed(const std::string& folder, int* made)
{
    // A short name of its own, whatever the target's length.
    std::string pattern = folder + "/.torvane-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // A stop that comes while the temporary is made waits until it is
    // registered, so the handler sees it.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : kStops) sigaddset(&stops, signal);
    sigprocmask(SIG_BLOCK, &stops, &before);
    fd_ = mkstemp(name.data());
    *made = errno;
    if (fd_ >= 0) {
        writePath_ = name.data();
        pending_ = true;
        slot_ = Register(writePath_);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return fd_ >= 0;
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

    const std::string folder = Folder(target_);
    CatchStopsOnce();
    int made = 0;
#if defined(O_TMPFILE)
    fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        // Writers that open a path reach it through /proc, which may be missing.
        writePath_ = "/proc/self/fd/" + std::to_string(fd_);
        if (access(writePath_.c_str(), W_OK) == 0) {
            anonymous_ = true;
        } else {
            close(fd_);
            fd_ = -1;
        }
    }
#endif
    if (fd_ < 0 && !MakeNamed(folder, &made)) {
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

// Gives the anonymous temporary a name: the target's own when there is none
// yet (the link fails rather than replace one made meanwhile), else a short
// one of its own that is then renamed over the target. 0 or the reason.
int SafeOutput::Link()
{
    const std::string viaProc = "/proc/self/fd/" + std::to_string(fd_);
    auto linkTo = [&](const std::string& name) {
        // AT_EMPTY_PATH needs a privilege that /proc does not.
        if (linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (linkat(AT_FDCWD, viaProc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        return errno;
    };
    struct stat st;
    if (lstat(target_.c_str(), &st) != 0 && errno == ENOENT) {
        const int failure = linkTo(target_);
        if (failure != EEXIST) return failure;
    }
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : kStops) sigaddset(&stops, signal);
    static unsigned counter = 0;
    const std::string folder = Folder(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "/.torvane-%06x", (static_cast<unsigned>(getpid()) * 2654435761u + ++counter) & 0xFFFFFFu);
        const std::string name = folder + suffix;
        sigprocmask(SIG_BLOCK, &stops, &before);
        const int failure = linkTo(name);
        if (!failure) {
            writePath_ = name;
            pending_ = true;
            slot_ = Register(writePath_);
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (failure == EEXIST) continue;
        if (failure) return failure;
        return rename(writePath_.c_str(), target_.c_str()) == 0 ? 0 : errno;
    }
    return EEXIST;
}

bool SafeOutput::Commit(std::string* error)
{
    int failure = 0;
    if (stream_) {
        errno = 0;
        if (std::fflush(stream_) != 0 || std::ferror(stream_)) failure = errno ? errno : EIO;
        if (!failure && !direct_ && fsync(fileno(stream_)) != 0) failure = errno;
    } else if (fd_ >= 0) {
        // The writer opened the path itself; this descriptor names the same file.
        if (fsync(fd_) != 0) failure = errno;
    }
    // The anonymous file is linked while its descriptor is open; a named one
    // is closed first, so that a failing close keeps the target as it was.
    if (!failure && anonymous_) failure = Link();
    if (stream_) {
        if (std::fclose(stream_) != 0 && !failure) failure = errno;
    } else if (fd_ >= 0) {
        if (close(fd_) != 0 && !failure) failure = errno;
    }
    stream_ = nullptr;
    fd_ = -1;
    if (!failure && !anonymous_ && pending_ && rename(writePath_.c_str(), target_.c_str()) != 0) failure = errno;
    if (failure) {
        *error = Reason(failure);
        Discard();
        return false;
    }
    pending_ = false;
    anonymous_ = false;
    Unregister(slot_);
    slot_ = -1;
    if (!direct_) SyncFolder(Folder(target_));
    return true;
}
