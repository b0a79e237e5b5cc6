#pragma once

// What the Windows walk makes of a reparse point and of an error.

#include <windows.h>

namespace fernwright {

// Whether a directory with these attributes is a link that the walk never
// enters: a reparse point whose tag is a name surrogate ("represents another
// named entity": symbolic links, junctions, mount points), or tag 0, which is
// what Wine reports for a Linux symbolic link. Every other reparse point
// (OneDrive's cloud files, ProjFS, ...) is a directory like any other.
bool is_link(DWORD attributes, DWORD reparse_tag);

// Whether a Win32 error code says that the process, not the directory,
// cannot go on: out of handles, memory, quota or system resources.
bool is_exhaustion_error(DWORD code);

}  // namespace fernwright
