/*
 * Opens the path and asks what it is, returning the system's text for the first failure; a
 * descriptor that was opened is closed before the return.
 */
#include "formats/InputProblem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string InputProblem(const char* path)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st;
    std::string problem;
    // A directory opens read-only without an error, so its mode has to be asked for.
    if (fstat(fd, &st) != 0) problem = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) problem = std::strerror(EISDIR);
    close(fd);
    return problem;
}
