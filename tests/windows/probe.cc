// What the Windows end-to-end tests need of Windows itself, under Wine:
//
//   probe acp                  prints the ANSI code page, GetACP()
//   probe manifest EXE         prints what the loader reads of EXE's manifest:
//                              its longPathAware and activeCodePage settings
//                              and the Windows versions among its supportedOS
//   probe hold FILE RELEASE    holds FILE open as an indexer or a virus
//                              scanner does (sharing delete), prints "held",
//                              and lets go once RELEASE exists
//   probe read FILE RELEASE    the same, sharing read only, as a program
//                              that reads the file does (CMake)

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

int print_manifest(const wchar_t* exe) {
  ACTCTXW request{};
  request.cbSize = sizeof request;
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = exe;
  request.lpResourceName = MAKEINTRESOURCEW(1);  // the manifest a program starts with
  HANDLE context = CreateActCtxW(&request);
  if (context == INVALID_HANDLE_VALUE) {
    std::printf("no manifest: error %lu\n", GetLastError());
    return 1;
  }
  struct Setting {
    const wchar_t* space;
    const wchar_t* name;
  };
  const Setting settings[] = {
      {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"longPathAware"},
      {L"http://schemas.microsoft.com/SMI/2019/WindowsSettings", L"activeCodePage"},
  };
  for (const Setting& setting : settings) {
    wchar_t value[64] = L"";
    SIZE_T size = 0;
    if (QueryActCtxSettingsW(0, context, setting.space, setting.name, value, 64, &size)) {
      std::printf("%ls %ls\n", setting.name, value);
    } else {
      std::printf("%ls none\n", setting.name);
    }
  }
  // The elements' layout has grown over Windows versions: look for each
  // version's GUID anywhere in the answer.
  struct Version {
    const char* name;
    GUID id;
  };
  const Version versions[] = {
      {"Vista", {0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}}},
      {"7", {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}}},
      {"8", {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}}},
      {"8.1", {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}}},
      {"10", {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}}},
  };
  std::vector<unsigned char> answer(4096);
  SIZE_T size = 0;
  if (!QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, answer.data(),
                    answer.size(), &size)) {
    std::printf("no compatibility information: error %lu\n", GetLastError());
    size = 0;
  }
  for (const Version& version : versions) {
    for (SIZE_T at = 0; at + sizeof(GUID) <= size; ++at) {
      if (std::memcmp(answer.data() + at, &version.id, sizeof(GUID)) == 0) {
        std::printf("supportedOS %s\n", version.name);
        break;
      }
    }
  }
  ReleaseActCtx(context);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wcscmp(argv[1], L"acp") == 0) {
    std::printf("%u\n", GetACP());
    return 0;
  }
  if (argc == 3 && std::wcscmp(argv[1], L"manifest") == 0) {
    return print_manifest(argv[2]);
  }
  bool hold = argc == 4 && std::wcscmp(argv[1], L"hold") == 0;
  if (hold || (argc == 4 && std::wcscmp(argv[1], L"read") == 0)) {
    DWORD sharing = hold ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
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
  std::fprintf(stderr, "usage: probe acp | probe manifest EXE | probe hold|read FILE RELEASE\n");
  return 2;
}
