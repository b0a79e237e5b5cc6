#pragma once

// What the run needs of the process and its environment.

#include <string>

#include "error.h"
#include "native.h"

namespace fernwright {

// Makes the process fit for the run: a write past a file-size limit (or to a
// closed pipe) is reported as a failed write instead of ending the process,
// and the limit on open descriptors is raised as far as allowed, so that
// deep trees need no reopening of directories.
void prepare_process();

// The current working directory as an absolute path, as the system reports
// it. Fails if it no longer exists or cannot be found out.
bool current_directory(NativeString& path, Error& error);

// The system's description of an error code (errno, or GetLastError()).
std::string system_reason(unsigned long code);

// A native string as UTF-8 for a message, see display_text.
std::string display_native(NativeStringView text);

// Writes "fernwright: error: <message>" and a line end to standard error.
void print_error(const Error& error);

#ifdef _WIN32
// The \\?\ form of an absolute path, which lifts MAX_PATH and turns off the
// rewriting of names (trailing dots and spaces stay); a share's path becomes
// \\?\UNC\server\share.
std::wstring long_path_form(NativeStringView path);
#endif

}  // namespace fernwright
