// Any photo file: GetBmp must not crash, and must leave either a whole id.bmp (success) or
// none at all, with no temporary file behind.

#include <WltRS.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A plain array: still there when the exit handler runs, unlike a static std::string.
char folderName[] = "/tmp/getbmp_fuzz.XXXXXX";

void RemoveFolder() {
    const std::string folder = folderName;
    ::unlink((folder + "/id.wlt").c_str());
    ::unlink((folder + "/id.bmp").c_str());
    ::rmdir(folder.c_str());
}

std::string Folder() {
    static const bool made = [] {
        if (::mkdtemp(folderName) == nullptr)
            std::abort();
        std::atexit(RemoveFolder);
        return true;
    }();
    (void)made;
    return folderName;
}

int CountEntries(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr)
        std::abort();
    int n = 0;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.'))
            ++n;
    }
    ::closedir(d);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = Folder() + "/id.wlt";
    const std::string bitmap = Folder() + "/id.bmp";
    ::unlink(bitmap.c_str());

    const int fd = ::open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size))
        std::abort();
    ::close(fd);

    const int rc = GetBmp(input.c_str(), WLT_MODE_BMP_FILE);
    const bool hasBitmap = ::access(bitmap.c_str(), F_OK) == 0;
    if ((rc == WLT_OK) != hasBitmap)
        std::abort();
    if (CountEntries(Folder()) != (hasBitmap ? 2 : 1))
        std::abort();
    return 0;
}
