// What the tool asks of the operating system, one source file per system (platform_posix.cpp,
// platform_windows.cpp).
#pragma once

#include <cstdio>
#include <string>

namespace lumarc_cli {

// The trace holds every key sent to a card in clear: a new file is the owner's only, an
// existing one others may read is made so (with a warning), and a link is never followed.
// A Failure when the file cannot be used so.
FILE* OpenTraceFile(const std::string& path);

// Ctrl-C and a termination request call `handler`, which only notes them; a write past the
// file size limit fails instead of ending the tool.
void CatchInterrupts(void (*handler)(int));

// Whether standard error is a terminal (progress lines go there only then).
bool StderrIsTerminal();

// Whether new files can be made in `folder` (a dump is written beside itself and renamed).
bool FolderTakesNewFiles(const std::string& folder);

// Whether `path` names an existing folder.
bool IsFolder(const std::string& path);

}  // namespace lumarc_cli
