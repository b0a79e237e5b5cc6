// What the Windows end-to-end tests need of Windows itself, under Wine:
//
//   probe acp                  prints the ANSI code page, GetACP()
//   probe hold FILE RELEASE    holds FILE open as an indexer or a virus
//                              scanner does (sharing delete), prints "held",
//                              and lets go once RELEASE exists

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wcscmp(argv[1], L"acp") == 0) {
    std::printf("%u\n", GetACP());
    return 0;
  }
  if (argc == 4 && std::wcscmp(argv[1], L"hold") == 0) {
    HANDLE file = CreateFileW(argv[2], GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      std::printf("cannot open: error %lu\n", GetLastError());
      return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES) {
      Sleep(20);
    }
    CloseHandle(file);
    return 0;
  }
  std::fprintf(stderr, "usage: probe acp | probe hold FILE RELEASE\n");
  return 2;
}
