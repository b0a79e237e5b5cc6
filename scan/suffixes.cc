#include "suffixes.h"

#include <algorithm>

#include "block.h"

namespace fernwright::scan {

const std::vector<KnownSuffix>& known_suffixes() {
  using R = DriverReading;
  // suffix, language, set_language, taken, named_untaken, keeps_case_only, reading
  static const std::vector<KnownSuffix> k_suffixes = {
      {".c", "C", false, true, false, false, R::c_family},
      {".cpp", "CXX", false, true, false, false, R::c_family},
      {".S", "ASM", false, true, false, false, R::preprocessed_assembler},
      {".cc", "CXX", false, false, true, false, R::c_family},
      {".cxx", "CXX", false, false, true, false, R::c_family},
      {".c++", "CXX", false, false, true, false, R::c_family},
      {".C", "CXX", false, false, true, true, R::c_family},
      {".s", "ASM", true, false, true, false, R::plain_assembler},
      {".sx", "ASM", true, false, true, false, R::preprocessed_assembler},
      {".asm", "ASM", false, false, false, false, R::unknown},
  };
  return k_suffixes;
}

const KnownSuffix* known_suffix(std::string_view suffix, bool fold_case) {
  std::size_t dot = suffix.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? suffix : suffix.substr(dot);
  const std::vector<KnownSuffix>& suffixes = known_suffixes();
  auto usable = [&](const KnownSuffix& known) { return !(fold_case && known.keeps_case_only); };
  auto exact = std::find_if(suffixes.begin(), suffixes.end(), [&](const KnownSuffix& known) {
    return usable(known) && known.text == extension;
  });
  if (exact != suffixes.end()) {
    return &*exact;
  }
  // Without regard to case: among those spelt in lower case, so that ".S"
  // is found above or not at all, never as .s.
  auto folded = std::find_if(suffixes.begin(), suffixes.end(), [&](const KnownSuffix& known) {
    return usable(known) && ascii_folded<char>(known.text, /*fold=*/true) == known.text &&
           extension.size() == known.text.size() &&
           ends_with_ascii<char>(extension, known.text, /*ignore_case=*/true);
  });
  return folded == suffixes.end() ? nullptr : &*folded;
}

bool has_untaken_source_suffix(std::string_view name, bool fold_case) {
  const std::vector<KnownSuffix>& suffixes = known_suffixes();
  return std::any_of(suffixes.begin(), suffixes.end(), [&](const KnownSuffix& known) {
    return known.named_untaken && !(fold_case && known.keeps_case_only) &&
           ends_with_ascii<char>(name, known.text, fold_case);
  });
}

bool has_compiled_suffix(std::string_view path) {
  const std::vector<KnownSuffix>& suffixes = known_suffixes();
  return std::any_of(suffixes.begin(), suffixes.end(), [&](const KnownSuffix& known) {
    return path.size() > known.text.size() &&
           ends_with_ascii<char>(path, known.text, /*ignore_case=*/false);
  });
}

DriverReading driver_reading(std::string_view path) {
  for (const KnownSuffix& known : known_suffixes()) {
    if (ends_with_ascii<char>(path, known.text, /*ignore_case=*/false)) {
      return known.reading;
    }
  }
  return DriverReading::c_family;
}

bool has_header_suffix(std::string_view name) {
  static constexpr std::string_view k_header_suffixes[] = {".h",   ".hh",  ".hpp", ".hxx",
                                                           ".h++", ".inc", ".inl"};
  bool header = std::any_of(std::begin(k_header_suffixes), std::end(k_header_suffixes),
                            [&](std::string_view suffix) {
                              return ends_with_ascii<char>(name, suffix, /*ignore_case=*/true);
                            });
  if (header && ends_with_ascii<char>(name, ".inc", /*ignore_case=*/true)) {
    std::string stem = ascii_folded<char>(name.substr(0, name.size() - 4), /*fold=*/true);
    return stem != "makefile" && stem != "gnumakefile";
  }
  return header;
}

}  // namespace fernwright::scan
