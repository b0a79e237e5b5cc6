// The yardstick for the Windows walk: the least a program can do to visit
// every directory below the current one. One FindFirstFileExW listing per
// directory (basic information, large fetches), directories only, links and
// junctions not entered. It prints the number of directories it visited, the
// current one included, and nothing else.
//
//   x86_64-w64-mingw32-g++-posix -O2 -municode -static bench/windows_walk.cc -o windows_walk.exe

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain() {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring top(size, L'\0');
  top.resize(GetCurrentDirectoryW(size, top.data()));
  // The long-path form, as the tool opens the tree.
  if (top.rfind(L"\\\\", 0) != 0) {
    top.insert(0, L"\\\\?\\");
  }
  if (top.back() == L'\\') {
    top.pop_back();
  }

  std::vector<std::wstring> pending{top};
  unsigned long long directories = 0;
  WIN32_FIND_DATAW entry;
  while (!pending.empty()) {
    std::wstring directory = std::move(pending.back());
    pending.pop_back();
    ++directories;
    std::wstring pattern = directory + L"\\*";
    HANDLE find =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchLimitToDirectories,
                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      continue;
    }
    do {
      const wchar_t* name = entry.cFileName;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
          (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
          (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0')))) {
        continue;
      }
      pending.push_back(directory + L"\\" + name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  std::printf("%llu\n", directories);
  return 0;
}
