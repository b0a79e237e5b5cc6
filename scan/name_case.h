#pragma once

// Whether two names are one name to the file system: the key a name is
// compared by. Pure.

#include <string>
#include <string_view>

namespace fernwright::scan {

enum class CaseRule {
  // Every byte counts (ext4, and case-sensitive APFS).
  exact,
  // A-Z and a-z are one, every other byte counts: FAT as Linux mounts it,
  // and what CMake's glob ignores.
  ascii,
  // Each UTF-16 unit compared by its upper case, one unit to one unit, as
  // NTFS's upcase table does (ÄPFEL.h is äpfel.h, ДРАЙВЕР.h драйвер.h; ß
  // stays, as does every supplementary character). Chosen for macOS too,
  // whose case-insensitive APFS folds Unicode case as well; what it does
  // beyond that, taking NFC and NFD spellings of one name as one, is not
  // done here: such an include is found by the disk, or named as
  // unresolved.
  unicode_simple,
};

// The UTF-16 unit's upper case under CaseRule::unicode_simple.
char16_t upcase_unit(char16_t unit);

// The key of the UTF-8 `name` under `rule`: two names are one name exactly
// when their keys are equal. Bytes that are not UTF-8 are kept as they are.
std::string case_key(std::string_view name, CaseRule rule);

}  // namespace fernwright::scan
