#include "suffixes.h"

#include <gtest/gtest.h>

#include <string>

namespace fernwright::scan {
namespace {

// The language a suffix gives, as the helper sets it: spelt exactly first,
// then without regard to case; .C is C++ only where names keep their case;
// .s and .sx are set as assembler whatever CMake would make of them.
TEST(Suffixes, GiveTheLanguageCMakeCompilesThemAs) {
  struct Row {
    const char* suffix;
    const char* language;  // "" for none known
    bool fold_case;
    bool set;
  };
  const Row rows[] = {
      {".c", "C", false, false},     {".C", "CXX", false, false},    {".C", "C", true, false},
      {".CPP", "CXX", false, false}, {".c++", "CXX", false, false},  {".S", "ASM", true, false},
      {".s", "ASM", false, true},    {".Sx", "ASM", false, true},    {".ASM", "ASM", false, false},
      {".s.gcc", "", false, false},  {".asm.s", "ASM", false, true}, {".h", "", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.suffix) + (row.fold_case ? " folded" : ""));
    const KnownSuffix* known = known_suffix(row.suffix, row.fold_case);
    EXPECT_EQ(known == nullptr ? "" : std::string(known->language), row.language);
    EXPECT_EQ(known != nullptr && known->set_language, row.set);
  }
}

// Which files are named when not taken, which a compiler compiles, how a
// GNU driver reads them, and which are headers.
TEST(Suffixes, SayWhatAFileIs) {
  using R = DriverReading;
  struct Row {
    const char* name;
    R reading;
    bool named_untaken;  // with regard to case
    bool named_untaken_folded;
    bool compiled;
    bool header;
  };
  const Row rows[] = {
      {"main.c", R::c_family, false, false, true, false},
      {"start.S", R::preprocessed_assembler, false, true, true, false},
      {"start.s", R::plain_assembler, true, true, true, false},
      {"vectors.sx", R::preprocessed_assembler, true, true, true, false},
      {"VECTORS.SX", R::c_family, false, true, false, false},
      {"x.asm", R::unknown, false, false, true, false},
      {"legacy.C", R::c_family, true, false, true, false},
      {"a.cc", R::c_family, true, true, true, false},
      {".c", R::c_family, false, false, false, false},
      {"board.H", R::c_family, false, false, false, true},
      {"regs.inc", R::c_family, false, false, false, true},
      {"Makefile.inc", R::c_family, false, false, false, false},
      {"gnumakefile.INC", R::c_family, false, false, false, false},
      {"vector", R::c_family, false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(has_untaken_source_suffix(row.name, false), row.named_untaken);
    EXPECT_EQ(has_untaken_source_suffix(row.name, true), row.named_untaken_folded);
    EXPECT_EQ(has_compiled_suffix(row.name), row.compiled);
    EXPECT_EQ(driver_reading(row.name), row.reading);
    EXPECT_EQ(has_header_suffix(row.name), row.header);
  }
}

}  // namespace
}  // namespace fernwright::scan
