/*
 * Opens a file for appending with group and other access removed, or returns null. Type and mode
 * are tested on the open descriptor, so they hold for the very file written.
 */
#include "../private_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumarc {

std::FILE* OpenPrivateAppend(const char* name) {
    // A FIFO would block the open: O_NONBLOCK, and it is refused below.
    const int fd =
        ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
               S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)) {
        ::close(fd);
        return nullptr;
    }
    // From here the stream owns the descriptor, unless fdopen fails.
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}

}  // namespace lumarc
