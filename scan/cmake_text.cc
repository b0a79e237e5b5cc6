#include "cmake_text.h"

#include <algorithm>
#include <utility>

namespace fernwright::scan {

void append_cmake_list(std::string_view list, std::vector<std::string>& items) {
  if (list.empty()) {
    return;
  }
  std::string item;
  long depth = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    if (c == '\\' && i + 1 < list.size() && list[i + 1] == ';') {
      item += ';';
      ++i;
    } else if (c == ';' && depth == 0) {
      items.push_back(std::move(item));
      item.clear();
    } else {
      depth += c == '[' ? 1 : c == ']' ? -1 : 0;
      item += c;
    }
  }
  items.push_back(std::move(item));
}

void append_bracket(std::string& out, std::string_view value) {
  // The level: one '=' more than the longest run that follows a ']' in the
  // value (a run that a ']' also ends would close a bracket of that level).
  std::size_t level = 0;
  for (std::size_t at = value.find(']'); at != std::string_view::npos;
       at = value.find(']', at + 1)) {
    std::size_t run = 0;
    while (at + 1 + run < value.size() && value[at + 1 + run] == '=') {
      ++run;
    }
    level = std::max(level, run + 1);
  }
  out += '[';
  out.append(level, '=');
  out += "[\n";
  out.append(value);
  out += ']';
  out.append(level, '=');
  out += ']';
}

void append_list(std::string& out, std::string_view variable,
                 const std::vector<std::string>& items) {
  if (items.empty()) {
    return;
  }
  // list(APPEND) joins its arguments with ';', so items joined so in fewer
  // arguments give the same value. CMake's parser holds each argument of
  // the script at about a hundred bytes besides its text (130,000 paths of
  // a 50,000-directory tree cost 23 MB an argument each, 13 MB in runs),
  // but reads one long bracket argument in time that grows with the square
  // of its length (a 2.5 MB one took 4 s): runs of about 4 KiB.
  constexpr std::size_t k_run_bytes = 4096;
  out += "list(APPEND ";
  out.append(variable);
  std::string run;
  std::size_t in_run = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (in_run++ > 0) {
      run += ';';
    }
    run += items[i];
    if (run.size() >= k_run_bytes || i + 1 == items.size()) {
      out += "\n  ";
      append_bracket(out, run);
      run.clear();
      in_run = 0;
    }
  }
  out += ")\n";
}

void append_texts(std::string& out, std::string_view prefix,
                  const std::vector<std::string>& texts) {
  out += "set(";
  out.append(prefix);
  out += "_count " + std::to_string(texts.size()) + ")\n";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out += "string(CONCAT ";
    out.append(prefix);
    out += "_" + std::to_string(i + 1) + " ";
    append_bracket(out, texts[i]);
    out += ")\n";
  }
}

}  // namespace fernwright::scan
