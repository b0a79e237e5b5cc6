#pragma once

// EXCLUDE and FIRST patterns, each read exactly as git reads one line of a
// .gitignore that lies in the top directory: comments, trailing spaces,
// escapes, "!", a trailing "/", anchoring by a "/" at the start or inside,
// "**", and wildmatch's "*", "?" and bracket expressions (ranges, negation
// with "!" or "^", "]" first, [:class:]), none of which ever matches "/".

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fernwright::scan {

class Pattern {
 public:
  // Reads `line` as one line of a .gitignore, without its line end (a last
  // CR is dropped, as git drops the CR of a CR LF). Never fails: what git
  // would match nothing with (a comment, a blank line, a lone "!", an
  // unclosed "[", a class git does not know, a "\" at the end) matches
  // nothing here.
  explicit Pattern(std::string_view line);

  // The line as it was given.
  const std::string& text() const { return text_; }
  // A blank line or a comment ("#" first): it is no pattern at all.
  bool is_blank_or_comment() const { return blank_or_comment_; }
  // "!" first: a match takes back what earlier patterns excluded.
  bool negated() const { return negated_; }
  // A trailing "/": it matches directories only.
  bool directories_only() const { return directories_only_; }

  // Whether the pattern, whatever its "!", matches `path`: a path below the
  // top, its names separated by "/", with no "/" at its start or end and
  // never empty ("a", "a/b.c"); a directory when `is_directory`. With
  // `fold_case`, as git's core.ignorecase: the path's ASCII letters are
  // lowered and so are the pattern's, but not one escaped ("\A") nor one
  // alone in brackets ("[A]"), which then match no letter at all; a range
  // takes a letter in either case.
  bool matches(std::string_view path, bool is_directory, bool fold_case) const;

 private:
  friend class PatternList;

  // One step of the compiled body; a bracket expression's members are
  // worked out once into two sets of bytes (see sets_).
  enum class Op : unsigned char {
    literal,        // the byte `c`
    escaped_upper,  // "\" and an upper case letter `c`: never case folded
    one,            // "?": any byte but "/"
    star,           // "*" (or a "**" that is not a whole name): any run without "/"
    any,            // "**" at the end, or before an escaped "/": any run at all
    any_dirs,       // "**/": nothing, or any run that ends in "/"
    bracket,        // a byte of sets_[2 * set] (as given) or sets_[2 * set + 1] (case folded)
  };
  struct Token {
    Op op;
    unsigned char c;
    std::size_t set;
  };
  enum class Result { match, no_match, out_of_text };

  // `subject` is the whole path for an anchored pattern and its last name
  // otherwise.
  bool matches_subject(std::string_view subject, bool fold_case) const;
  Result match_from(const Token* token, const Token* end, const char* at, const char* text_end,
                    bool fold_case) const;
  Result match_star(const Token* next, const Token* end, const char* at, const char* text_end,
                    bool fold_case, bool crosses_slash) const;
  Result match_dirs(const Token* next, const Token* end, const char* at, const char* text_end,
                    bool fold_case) const;
  bool byte_matches(const Token& token, unsigned char c, bool fold_case) const;
  void compile();

  std::string text_;
  std::string body_;  // the pattern proper: without "!", trailing spaces and "/", leading "/"
  bool blank_or_comment_ = false;
  bool negated_ = false;
  bool directories_only_ = false;
  bool anchored_ = false;  // a "/" at its start or inside: matched from the top
  bool never_ = false;     // matches nothing at all (see pattern.cc)
  std::vector<Token> tokens_;
  std::vector<std::bitset<256>> sets_;
  // Quick rejections, worked out once: the literal bytes that the subject
  // must start and end with (all of it when literal_), and its least length.
  std::string literal_prefix_;
  std::string literal_suffix_;
  std::size_t min_length_ = 0;
  bool literal_ = false;
};

// The patterns of one EXCLUDE list, in order, as the lines of one .gitignore
// in the top directory.
class PatternList {
 public:
  PatternList() = default;
  PatternList(const std::vector<std::string>& lines, bool fold_case);

  // The index of the last pattern that matches `path` (as Pattern::matches
  // takes it), or -1 for none. The caller asks only for paths none of whose
  // parent directories is excluded, as git never looks beneath an excluded
  // directory: `path` is excluded when the pattern found is not negated.
  int last_match(std::string_view path, bool is_directory) const;

  bool excluded(std::string_view path, bool is_directory) const {
    int at = last_match(path, is_directory);
    return at >= 0 && !patterns_[static_cast<std::size_t>(at)].negated();
  }

  const std::vector<Pattern>& patterns() const { return patterns_; }
  bool empty() const { return patterns_.empty(); }

 private:
  std::vector<Pattern> patterns_;
  bool fold_case_ = false;
  // A pattern that can match at all, with the first and last few literal
  // bytes that its subject must hold, packed into words (folded to lower
  // case when the list folds) so that most are turned down in one compare.
  struct Candidate {
    std::uint64_t head = 0;
    std::uint64_t head_mask = 0;
    std::uint64_t tail = 0;
    std::uint64_t tail_mask = 0;
    std::uint32_t index = 0;
    bool anchored = false;
    bool directories_only = false;
  };
  // The candidates by the byte a path they match must end with (both cases
  // when folding), in order; those that name no such byte ("*", "a?",
  // "[ab]") in any_last_.
  std::array<std::vector<Candidate>, 256> by_last_byte_;
  std::vector<Candidate> any_last_;
};

}  // namespace fernwright::scan
