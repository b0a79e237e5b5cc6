#pragma once

#include <string>
#include <vector>

#include "selection.h"

namespace fernwright::scan {

// Walks the tree at `top` (a real path, UTF-8) with the tool's own walk,
// giving `selector` each directory's entries and asking it which
// subdirectories to enter. False, with `error`, when the walk itself could
// not go on (running out, a directory that changed under it) or a name in
// it is not text.
bool walk_into(const std::string& top, Selector& selector, std::string& error);

// Every file (anything but a directory) beneath the directory at `top`, as
// paths relative to it, in walk order; links to directories are not
// entered. A directory that cannot be listed is left out; false, with
// `error`, when the walk itself could not go on.
bool list_files(const std::string& top, std::vector<std::string>& files, std::string& error);

}  // namespace fernwright::scan
