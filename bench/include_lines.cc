// Reads every regular file under the given directories into memory, then
// times scan_text over all of them, round after round, and prints the
// median and the range in MB/s: the reading of #include lines alone, no
// disk in the figure.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "include_lines.h"

namespace fs = std::filesystem;
using fernwright::scan::Dialect;
using fernwright::scan::Lexing;
using fernwright::scan::lexing_of;
using fernwright::scan::scan_text;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: include_lines_bench <rounds> <directory>...\n");
    return 2;
  }
  int rounds = std::atoi(argv[1]);
  // ISO C and C++14 read trigraphs: one more search over each text.
  Lexing lexing = lexing_of(Dialect::c_family);
  const char* mode = std::getenv("BENCH_TRIGRAPHS");
  lexing.trigraphs = mode != nullptr && *mode == '1';
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  for (int i = 2; i < argc; ++i) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(argv[i], error), end; it != end; it.increment(error)) {
      if (error || !it->is_regular_file(error) || it->is_symlink(error)) {
        continue;
      }
      std::ifstream in(it->path(), std::ios::binary);
      texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      bytes += texts.back().size();
    }
  }
  std::vector<double> rates;
  std::size_t includes = 0;
  for (int round = 0; round < rounds; ++round) {
    includes = 0;
    auto start = std::chrono::steady_clock::now();
    for (const std::string& text : texts) {
      includes += scan_text(text, lexing).includes.size();
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    rates.push_back(static_cast<double>(bytes) / 1e6 / took.count());
  }
  std::sort(rates.begin(), rates.end());
  std::printf("%s%zu files, %.1f MB, %zu includes; %d rounds: median %.0f MB/s (%.0f to %.0f)\n",
              lexing.trigraphs ? "trigraphs read: " : "", texts.size(),
              static_cast<double>(bytes) / 1e6, includes, rounds, rates[rates.size() / 2],
              rates.front(), rates.back());
  return 0;
}
