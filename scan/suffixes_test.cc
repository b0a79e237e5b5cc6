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
    bool fold_case;
    const char* language;  // "" for none known
    bool set;
  };
  const Row rows[] = {
      {".c", false, "C", false},      {".C", false, "CXX", false},   {".C", true, "C", false},
      {".CPP", false, "CXX", false},  {".c++", false, "CXX", false}, {".S", true, "ASM", false},
      {".s", false, "ASM", true},     {".Sx", false, "ASM", true},   {".ASM", false, "ASM", false},
      {".s.gcc", false, "", false},   {".asm.s", false, "ASM", true}, {".h", false, "", false},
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
  struct Row {
    const char* name;
    bool named_untaken;        // with regard to case
    bool named_untaken_folded;
    bool compiled;
    DriverReading reading;
    bool header;
  };
  using R = DriverReading;
  const Row rows[] = {
      {"main.c", false, false, true, R::c_family, false},
      {"start.S", false, true, true, R::preprocessed_assembler, false},
      {"start.s", true, true, true, R::plain_assembler, false},
      {"vectors.sx", true, true, true, R::preprocessed_assembler, false},
      {"VECTORS.SX", false, true, false, R::c_family, false},
      {"x.asm", false, false, true, R::unknown, false},
      {"legacy.C", true, false, true, R::c_family, false},
      {"a.cc", true, true, true, R::c_family, false},
      {".c", false, false, false, R::c_family, false},
      {"board.H", false, false, false, R::c_family, true},
      {"regs.inc", false, false, false, R::c_family, true},
      {"Makefile.inc", false, false, false, R::c_family, false},
      {"gnumakefile.INC", false, false, false, R::c_family, false},
      {"vector", false, false, false, R::c_family, false},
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
