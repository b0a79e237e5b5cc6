#include "walk.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

// The walk lists each directory with FindFirstFileExW through the long-path
// form (\\?\...), so paths may exceed MAX_PATH; that form never reaches the
// output. A reparse point (a directory symbolic link or a junction) is never
// entered. One frame per level of the directories being walked holds the
// names of the subdirectories still to go.

namespace fernwright {

namespace {

struct Frame {
  std::wstring names;            // subdirectories, each followed by L'\0'
  std::size_t next = 0;          // offset in `names` of the next one to walk
  std::size_t path_length = 0;   // of the directory path
  std::size_t system_length = 0; // of the long-path form

  bool done() const { return next == names.size(); }
};

bool is_dot_or_dot_dot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// The \\?\ form of an absolute path, which lifts MAX_PATH and turns off the
// rewriting of names (trailing dots and spaces stay).
std::wstring long_path_form(NativeStringView path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) {
    return std::wstring(path);
  }
  if (path.rfind(L"\\\\", 0) == 0) {
    return L"\\\\?\\UNC\\" + std::wstring(path.substr(2));
  }
  return L"\\\\?\\" + std::wstring(path);
}

void append_name(std::wstring& path, const wchar_t* name, std::size_t length) {
  if (path.empty() || path.back() != L'\\') {
    path += L'\\';
  }
  path.append(name, length);
}

// Lists the subdirectories of `directory` into `names`; false if it cannot
// be listed completely.
bool list(std::wstring& directory, std::wstring& names) {
  names.clear();
  std::size_t length = directory.size();
  append_name(directory, L"*", 1);
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileExW(directory.c_str(), FindExInfoBasic, &entry,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  directory.resize(length);
  if (find == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." entry, so an empty one matches nothing.
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  do {
    DWORD attributes = entry.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && !is_dot_or_dot_dot(entry.cFileName)) {
      names.append(entry.cFileName);
      names += L'\0';
    }
  } while (FindNextFileW(find, &entry));
  bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  return complete;
}

}  // namespace

bool walk_tree(NativeStringView start_path, DirectoryVisitor& visitor) {
  std::wstring path(start_path);
  std::wstring system_path = long_path_form(start_path);
  std::vector<Frame> frames(1);
  if (!list(system_path, frames[0].names)) {
    return true;
  }
  if (!visitor.visit(path)) {
    return false;
  }
  frames[0].path_length = path.size();
  frames[0].system_length = system_path.size();
  std::size_t depth = 1;
  while (depth > 0) {
    Frame& parent = frames[depth - 1];
    if (parent.done()) {
      --depth;
      continue;
    }
    const wchar_t* name = parent.names.c_str() + parent.next;
    std::size_t name_length = wcslen(name);
    parent.next += name_length + 1;
    path.resize(parent.path_length);
    append_name(path, name, name_length);
    system_path.resize(parent.system_length);
    append_name(system_path, name, name_length);

    if (frames.size() == depth) {
      frames.emplace_back();  // `parent` is not used past this point
    }
    Frame& child = frames[depth];
    if (!list(system_path, child.names)) {
      continue;
    }
    if (!visitor.visit(path)) {
      return false;
    }
    child.next = 0;
    child.path_length = path.size();
    child.system_length = system_path.size();
    ++depth;
  }
  return true;
}

}  // namespace fernwright
