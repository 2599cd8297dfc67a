#ifndef TORVANE_FORMATS_SAFEOUTPUT_H
#define TORVANE_FORMATS_SAFEOUTPUT_H

#include <cstdio>
#include <string>

// One output file written so that a failure never leaves a damaged file
// behind: the data goes to a temporary file in the target's folder, which is
// flushed, synced to disk and renamed over the target only when everything
// was written. Until Commit succeeds the target is untouched, whatever it
// was (the input itself included), and the temporary is removed on every
// failure and when the object goes without a Commit.
//
// Where the system allows (Linux, a file system with O_TMPFILE) the temporary
// has no name until Commit links it into the folder, so that no end of the
// process, SIGKILL and a power cut included, leaves it behind; elsewhere it
// is a hidden file of a short name of its own (".torvane-XXXXXX"), so that a
// target name of any legal length (255 bytes) can be written. A run stopped
// by SIGINT, SIGTERM, SIGHUP or SIGQUIT removes its named temporaries before
// it ends (the first SafeOutput installs the handlers).
//
// A target that exists and is not a regular file (a device such as
// /dev/full, a pipe) cannot be replaced: it is written directly, and its
// write errors are still reported. A symbolic link is followed, so the file
// it names is replaced and the link stays.
//
// Errors are one-line reasons of the system ("No such file or directory",
// "File too large"), without the file's name.
class SafeOutput {
public:
    explicit SafeOutput(const std::string& target);
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // Whether target can be written, without writing anything: its folder
    // exists and may be written, its name is not too long, and the target is
    // not a folder nor a file its owner made read-only. For checking every
    // destination of a run before its input is read. False with the reason.
    static bool CheckDestination(const std::string& target, std::string* error);

    // Creates the temporary. False with the reason when it cannot.
    bool Begin(std::string* error);

    // After Begin: the temporary has no name in the folder (O_TMPFILE), so
    // that nothing is left when the process is killed.
    bool Anonymous() const { return anonymous_; }

    // The path the data is to be written to: the temporary, or the target
    // itself when it is written directly. For writers that open a path.
    const std::string& WritePath() const { return writePath_; }

    // The open stream on WritePath, for writers that take a stream; the
    // object keeps it and closes it in Commit. Null with the reason when it
    // cannot be opened.
    FILE* Stream(std::string* error);

    // Flushes and syncs what was written, then renames it over the target.
    // False with the reason when any step fails; the temporary is gone then.
    bool Commit(std::string* error);

private:
    void Discard();
    bool MakeNamed(const std::string& folder, int* made);
    int Link();

    std::string target_;
    std::string writePath_;
    int fd_ = -1;           // the temporary's descriptor, kept for the sync
    FILE* stream_ = nullptr;
    bool direct_ = false;
    bool pending_ = false;  // a named temporary exists that Commit has not renamed
    bool anonymous_ = false;  // fd_ is an O_TMPFILE file, not yet linked
    int slot_ = -1;         // its entry for the signal handler
};

#endif
