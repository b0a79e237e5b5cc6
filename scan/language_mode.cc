#include "language_mode.h"

#include <string_view>

namespace fernwright::scan {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool is_msvc_like(CompilerFamily compiler) {
  return compiler == CompilerFamily::msvc || compiler == CompilerFamily::clang_cl;
}

// A GNU driver's -std= value: the year and whether it is GNU's dialect;
// false for one it does not know.
bool gnu_standard(std::string_view value, bool cxx, int& year, bool& gnu) {
  struct Name {
    std::string_view name;
    int year;
  };
  static constexpr Name k_c[] = {
      {"89", 1989}, {"90", 1989},        {"9899:1990", 1989}, {"9899:199409", 1994},
      {"99", 1999}, {"9x", 1999},        {"9899:1999", 1999}, {"9899:199x", 1999},
      {"11", 2011}, {"1x", 2011},        {"9899:2011", 2011}, {"17", 2017},
      {"18", 2017}, {"9899:2017", 2017}, {"9899:2018", 2017}, {"2x", 2023},
      {"23", 2023}, {"9899:2024", 2023},
  };
  static constexpr Name k_cxx[] = {
      {"98", 1998}, {"03", 1998}, {"11", 2011}, {"0x", 2011}, {"14", 2014},
      {"1y", 2014}, {"17", 2017}, {"1z", 2017}, {"20", 2020}, {"2a", 2020},
      {"23", 2023}, {"2b", 2023}, {"26", 2026}, {"2c", 2026},
  };
  std::string_view rest;
  if (cxx) {
    gnu = starts_with(value, "gnu++");
    if (!gnu && !starts_with(value, "c++")) {
      return false;
    }
    rest = value.substr(gnu ? 5 : 3);
    for (const Name& name : k_cxx) {
      if (rest == name.name) {
        year = name.year;
        return true;
      }
    }
    return false;
  }
  gnu = starts_with(value, "gnu");
  if (gnu || starts_with(value, "iso9899:")) {
    rest = value.substr(3);  // "17", or "9899:2011"
  } else if (starts_with(value, "c")) {
    rest = value.substr(1);
  } else {
    return false;
  }
  for (const Name& name : k_c) {
    if (rest == name.name) {
      year = name.year;
      return true;
    }
  }
  return false;
}

int default_standard(CompilerFamily compiler, SourceLanguage language) {
  bool cxx = language == SourceLanguage::cxx;
  switch (compiler) {
    case CompilerFamily::gnu:
      return 2017;
    case CompilerFamily::clang:
      return cxx ? 2014 : 2017;
    case CompilerFamily::msvc:
    case CompilerFamily::clang_cl:
      return cxx ? 2014 : 1989;
  }
  return 2017;
}

}  // namespace

Lexing lexing_for(const LanguageMode& mode) {
  Lexing lexing;
  int standard =
      mode.standard != 0 ? mode.standard : default_standard(mode.compiler, mode.language);
  bool msvc_like = is_msvc_like(mode.compiler);
  bool gnu = !msvc_like && mode.gnu_dialect != Switch::off;
  bool iso = !msvc_like && !gnu;
  bool cxx = mode.language == SourceLanguage::cxx;
  bool gcc_assembler =
      mode.compiler == CompilerFamily::gnu && mode.language == SourceLanguage::assembler_with_cpp;
  if (mode.language == SourceLanguage::assembler) {
    lexing.preprocessed = false;
    lexing.assembler = true;
    lexing.digraphs = false;
    lexing.raw_strings = false;
    lexing.digit_separators = false;
    return lexing;
  }
  lexing.assembler = mode.language == SourceLanguage::assembler_with_cpp;

  bool trigraphs_by_standard = iso && !gcc_assembler && !(cxx && standard >= 2017);
  lexing.trigraphs =
      mode.trigraphs == Switch::on || (mode.trigraphs == Switch::unset && trigraphs_by_standard);
  lexing.digraphs = !gcc_assembler && !(iso && !cxx && standard == 1989);
  lexing.raw_strings =
      cxx ? standard >= 2011
          : mode.compiler == CompilerFamily::gnu && !lexing.assembler && gnu && standard >= 1999;
  lexing.digit_separators =
      cxx ? standard >= 2014 : !gcc_assembler && !msvc_like && standard >= 2023;
  return lexing;
}

LanguageMode language_mode(CompilerFamily compiler, SourceLanguage language,
                           const std::vector<std::string>& options) {
  LanguageMode mode;
  mode.compiler = compiler;
  mode.language = language;
  bool cxx = language == SourceLanguage::cxx;
  for (std::size_t i = 0; i < options.size(); ++i) {
    std::string_view option = options[i];
    if (is_msvc_like(compiler) && option.size() > 1 && (option[0] == '/' || option[0] == '-')) {
      std::string_view body = option.substr(1);
      if (body == "Zc:trigraphs") {
        mode.trigraphs = Switch::on;
      } else if (body == "Zc:trigraphs-") {
        mode.trigraphs = Switch::off;
      } else if (starts_with(body, "std:")) {
        std::string_view value = body.substr(4);
        static constexpr std::pair<std::string_view, int> k_values[] = {
            {"c++14", 2014}, {"c++17", 2017}, {"c++20", 2020},   {"c++latest", 2023},
            {"c11", 2011},   {"c17", 2017},   {"clatest", 2023},
        };
        for (const auto& [name, year] : k_values) {
          if (value == name && (name[1] == '+') == cxx) {
            mode.standard = year;
          }
        }
      }
      continue;
    }
    if (compiler != CompilerFamily::gnu && compiler != CompilerFamily::clang) {
      continue;
    }
    std::string_view value;
    if (starts_with(option, "-std=")) {
      value = option.substr(5);
    } else if (starts_with(option, "--std=")) {
      value = option.substr(6);
    } else if (option == "--std" && i + 1 < options.size()) {
      value = options[++i];
    } else if (option == "-ansi") {
      mode.standard = cxx ? 1998 : 1989;
      mode.gnu_dialect = Switch::off;
      continue;
    } else if (option == "-trigraphs" || option == "-ftrigraphs") {
      mode.trigraphs = Switch::on;
      continue;
    } else if (option == "-fno-trigraphs" && compiler == CompilerFamily::clang) {
      mode.trigraphs = Switch::off;
      continue;
    } else {
      continue;
    }
    int year = 0;
    bool gnu = false;
    // Assembler with the preprocessor takes a C standard.
    if (gnu_standard(value, cxx, year, gnu)) {
      mode.standard = year;
      mode.gnu_dialect = gnu ? Switch::on : Switch::off;
    }
  }
  return mode;
}

Encoding encoding_for(CompilerFamily compiler, unsigned ansi_code_page,
                      const std::vector<std::string>& options) {
  Encoding encoding;
  if (ansi_code_page == 0 || ansi_code_page == 65001) {
    return encoding;
  }
  switch (compiler) {
    case CompilerFamily::msvc: {
      bool utf8 = false;
      for (const std::string& option : options) {
        std::string_view body = option.size() > 1 && (option[0] == '/' || option[0] == '-')
                                    ? std::string_view(option).substr(1)
                                    : std::string_view();
        if (body == "utf-8" || body == "source-charset:utf-8" || body == "source-charset:UTF-8") {
          utf8 = true;
        }
      }
      if (!utf8) {
        encoding.name_code_page = ansi_code_page;
        encoding.text_in_code_page = true;
      }
      break;
    }
    case CompilerFamily::gnu:
      encoding.name_code_page = ansi_code_page;
      break;
    case CompilerFamily::clang:
    case CompilerFamily::clang_cl:
      break;
  }
  return encoding;
}

}  // namespace fernwright::scan
