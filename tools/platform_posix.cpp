#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli_support.h"
#include "output.h"
#include "platform.h"

namespace lumarc_cli {

FILE* OpenTraceFile(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ELOOP)
        throw Failure(kExitFile, path + ": a symbolic link, which the trace never follows");
    if (fd < 0)
        throw Failure(kExitFile, path + ": cannot write the file (" + std::strerror(errno) + ")");
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
        if (::fchmod(fd, st.st_mode & 0700) != 0) {
            const int reason = errno;
            ::close(fd);
            throw Failure(kExitFile, path +
                                         ": others may read it and it cannot be made the "
                                         "owner's only (" +
                                         std::strerror(reason) + "); the trace holds keys");
        }
        Warn(path + " was readable by others; it is the owner's only now (the trace holds keys)");
    }
    FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) {
        const int reason = errno;
        ::close(fd);
        throw Failure(kExitFile, path + ": cannot write the file (" + std::strerror(reason) + ")");
    }
    return file;
}

void CatchInterrupts(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Past the file size limit (ulimit -f) a write fails with EFBIG instead of ending the
    // tool: a dump's partial file is then removed and the run says which file it could not
    // write, rather than dying with keys left in NAME.part.
    sa.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &sa, nullptr);
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO);
}

bool FolderTakesNewFiles(const std::string& folder) {
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace lumarc_cli
