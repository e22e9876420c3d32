// Folder and extension of a file name, as the dump and key file rules see them: the folder that
// must take a new dump, and the extension that picks its format.
#include <gtest/gtest.h>

#include "input_file.h"

namespace {

TEST(FileNames, FolderAndExtension) {
    const struct {
        const char *path, *folder, *extension;
    } cases[] = {
        {"card.json", ".", "json"},
        {"/card.BIN", "/", "bin"},
        {"dumps/card.mfd", "dumps", "mfd"},
        {"/tmp/a.b/card", "/tmp/a.b", ""},  // a dot in a folder is no extension
        {"dumps.d/", "dumps.d", ""},
        {"noext", ".", ""},
#ifdef _WIN32
        {"C:\\dumps\\card.EML", "C:\\dumps", "eml"},
        {"C:\\card.json", "C:\\", "json"},
        {"C:card.json", "C:", "json"},  // drive C's current folder
        {"\\\\server\\share\\card.bin", "\\\\server\\share", "bin"},
        {"dumps.d\\card", "dumps.d", ""},
        {"mixed/dir\\card.mct", "mixed/dir", "mct"},
#else
        {"dir\\card.json", ".", "json"},  // a backslash is part of a Linux file name
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(cards::FolderOf(c.path), c.folder);
        EXPECT_EQ(cards::ExtensionOf(c.path), c.extension);
    }
}

}  // namespace
