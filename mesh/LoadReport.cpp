#include "mesh/LoadReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

const char kRejection[] = "ScanPlyHeader ERROR";

// What the reader writes to stdout passes through here, one line at a time.
struct ReportFilter {
    FILE* shown;          // where the report goes, or null
    bool copyRejections;  // header rejections to standard error as well
    std::string* kept;    // or to here instead, when not null
    std::string line;
};

ssize_t FilterWrite(void* cookie, const char* data, size_t size)
{
    ReportFilter* f = static_cast<ReportFilter*>(cookie);
    if (f->shown && std::fwrite(data, 1, size, f->shown) != size) return -1;
    for (size_t i = 0; i < size; ++i) {
        f->line += data[i];
        if (data[i] != '\n') continue;
        if (f->copyRejections && f->line.compare(0, sizeof kRejection - 1, kRejection) == 0) {
            if (f->kept) {
                *f->kept += f->line;
            } else {
                std::fputs(f->line.c_str(), stderr);
                std::fflush(stderr);
            }
        }
        f->line.clear();
    }
    return static_cast<ssize_t>(size);
}

bool SameFile(int a, int b)
{
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

void LoadReporting(bool quiet, const std::function<void()>& load, std::string* rejections)
{
    std::cout.flush();
    std::fflush(stdout);
    FILE* const real = stdout;
    ReportFilter filter{quiet ? nullptr : real,
                        quiet || !SameFile(STDOUT_FILENO, STDERR_FILENO), rejections, std::string()};
    cookie_io_functions_t io = {nullptr, FilterWrite, nullptr, nullptr};
    FILE* through = fopencookie(&filter, "w", io);
    if (!through) {
        // No filter: the report as it is, and the reasons only in it.
        if (quiet) std::cout.setstate(std::ios::badbit);
        struct Clear {
            ~Clear() { std::cout.clear(); }
        } clear;
        load();
        return;
    }
    // Line by line, so a rejection is on standard error before the fatal
    // line that follows it. The reader prints through stdout, which the GNU
    // C library lets a program point elsewhere; the adjacency builder prints
    // through std::cout, which keeps the real stream.
    setvbuf(through, nullptr, _IOLBF, 0);
    stdout = through;
    if (quiet) std::cout.setstate(std::ios::badbit);
    // A reader's error leaves through here too: the streams are put back
    // before it goes on to the caller, who prints it after the report.
    struct Restore {
        FILE* real;
        FILE* through;
        ~Restore()
        {
            std::cout.clear();
            std::fflush(through);
            stdout = real;
            std::fclose(through);
        }
    };
    {
        Restore restore{real, through};
        load();
    }
    std::fflush(real);
}
