#include "include_lines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace fernwright::scan {

namespace {

using CharSet = std::array<bool, 256>;

constexpr CharSet make_set(std::string_view members, bool letters_digits_high) {
  CharSet set{};
  for (char c : members) {
    set[static_cast<unsigned char>(c)] = true;
  }
  if (letters_digits_high) {
    for (int c = 0; c < 256; ++c) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80) {
        set[static_cast<std::size_t>(c)] = true;
      }
    }
  }
  return set;
}

// Identifiers take '$' and every byte of a UTF-8 sequence, as GCC does.
constexpr CharSet k_identifier = make_set("_$", true);
// An assembler's symbols: gas takes '.' and '$' in them.
constexpr CharSet k_symbol = make_set("_$.", true);
// Where a run over code stops: a line's end, a comment's start, a literal, a
// backslash that may splice lines.
constexpr CharSet k_code_stops = make_set("\n/\"'\\", false);
// The same for assembler, whose statements a ';' separates.
constexpr CharSet k_statement_stops = make_set("\n/\"';\\", false);

bool in(const CharSet& set, char c) {
  return set[static_cast<unsigned char>(c)];
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Blanks inside a line; a CR is one too, so that CR LF ends a line as LF does.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r';
}

// The first `c` in [from, to), or nullptr.
const char* find(const char* from, const char* to, char c) {
  return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(to - from)));
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != lower[i]) {
      return false;
    }
  }
  return true;
}

// One pass over a file. Lines that cannot hold a directive are skipped with
// table lookups over raw bytes; only directives, which are few, are read one
// logical character at a time. Line numbers are counted only when one is
// needed, from the last place one was.
class Scanner {
 public:
  Scanner(std::string_view text, Dialect dialect)
      : begin_(text.data()),
        end_(text.data() + text.size()),
        p_(begin_),
        counted_(begin_),
        literal_end_(begin_),
        preprocessed_(dialect != Dialect::plain_assembler),
        assembler_(dialect != Dialect::c_family),
        c_family_(dialect == Dialect::c_family) {}

  ScannedFile run() {
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) {
      p_ += 3;
    }
    while (p_ < end_) {
      scan_line();
    }
    return std::move(out_);
  }

 private:
  std::size_t line_of(const char* at) {
    line_ += static_cast<std::size_t>(std::count(counted_, at, '\n'));
    counted_ = at;
    return line_;
  }

  // The length of the line splice that begins with the backslash at `q`, 0
  // if it begins none. Blanks between the backslash and the line's end are
  // allowed, as GCC and Clang allow them.
  std::size_t splice_length(const char* q) const {
    if (!preprocessed_) {
      return 0;
    }
    const char* r = q + 1;
    while (r < end_ && is_blank(*r)) {
      ++r;
    }
    return r < end_ && *r == '\n' ? static_cast<std::size_t>(r + 1 - q) : 0;
  }

  const char* skip_splices(const char* q) const {
    while (q < end_ && *q == '\\') {
      std::size_t n = splice_length(q);
      if (n == 0) {
        break;
      }
      q += n;
    }
    return q;
  }

  // `q` just after "/*": just after the "*/", or the end of the text.
  const char* skip_block_comment(const char* q) const {
    for (;;) {
      const char* star = find(q, end_, '*');
      if (star == nullptr) {
        return end_;
      }
      const char* next = skip_splices(star + 1);
      if (next < end_ && *next == '/') {
        return next + 1;
      }
      q = star + 1;
    }
  }

  // The newline that ends the logical line `q` is in (a spliced one does
  // not), or the end of the text: where a // comment ends.
  const char* line_end(const char* q) const {
    for (;;) {
      const char* newline = find(q, end_, '\n');
      if (newline == nullptr) {
        return end_;
      }
      if (!ends_in_splice(newline)) {
        return newline;
      }
      q = newline + 1;
    }
  }

  bool ends_in_splice(const char* newline) const {
    if (!preprocessed_) {
      return false;
    }
    const char* r = newline;
    while (r > begin_ && is_blank(r[-1])) {
      --r;
    }
    return r > begin_ && r[-1] == '\\';
  }

  // `q` at a '/': past the comment it opens, or past the '/' alone. A line
  // comment ends at its newline, which is left to the caller.
  const char* skip_slash(const char* q) const {
    const char* next = skip_splices(q + 1);
    if (next < end_ && *next == '*') {
      return skip_block_comment(next + 1);
    }
    if (next < end_ && *next == '/') {
      return line_end(next + 1);
    }
    return q + 1;
  }

  // `q` just after the opening quote: just after the closing one, or at the
  // newline that leaves the literal unterminated (the preprocessor ends one
  // there and reads on).
  const char* skip_quoted(const char* q, char quote) const {
    for (;;) {
      while (q < end_ && *q != quote && *q != '\\' && *q != '\n') {
        ++q;
      }
      if (q == end_ || *q == '\n') {
        return q;
      }
      if (*q == quote) {
        return q + 1;
      }
      if (std::size_t n = splice_length(q)) {
        q += n;
        continue;
      }
      // The escaped character is the next one after any splice.
      q = skip_splices(q + 1);
      if (q < end_ && *q != '\n') {
        ++q;
      }
    }
  }

  // `s` moved back over the line splices that end right before it.
  const char* back_over_splices(const char* s) const {
    while (preprocessed_ && s > begin_ && s[-1] == '\n') {
      const char* r = s - 1;
      while (r > begin_ && is_blank(r[-1])) {
        --r;
      }
      if (r == begin_ || r[-1] != '\\') {
        break;
      }
      s = r - 1;
    }
    return s;
  }

  // What the tokens right before a quote make of it. Only C and C++ ask:
  // whether the quote continues a number (1'000, 0x1'F, 1e+'x) and
  // whether an R prefix makes a '"' open a raw string.
  enum class Before { number, raw_prefix, other };

  // The run of letters, digits, '.', '+', '-' and digit separators before
  // `quote`, lexed again from its start: no literal stands inside it, as
  // the last one ended at `literal_end_` at the latest, so every quote in
  // it separates digits. An identifier right after a literal is its suffix
  // ("s"R or 'a'R), no prefix.
  Before before(const char* quote) const {
    const char* s = quote;
    for (;;) {
      s = back_over_splices(s);
      if (s <= literal_end_ || s == begin_) {
        s = std::max(s, literal_end_);
        break;
      }
      char c = s[-1];
      if (!in(k_identifier, c) && c != '.' && c != '\'' && c != '+' && c != '-') {
        break;
      }
      --s;
    }
    bool suffix = s == literal_end_ && s != begin_;  // begin_: no literal yet
    for (const char* q = skip_splices(s); q < quote; q = skip_splices(q)) {
      const char* next = skip_splices(q + 1);
      if (is_digit(*q) || (*q == '.' && next < quote && is_digit(*next))) {
        // A number: letters, digits, '.', a sign after an exponent's letter,
        // a quote before a letter or digit.
        for (;;) {
          char c = *q;
          q = skip_splices(q + 1);
          if (q >= quote) {
            return Before::number;
          }
          bool sign = (*q == '+' || *q == '-') && (c == 'e' || c == 'E' || c == 'p' || c == 'P');
          bool separator = *q == '\'' && in(k_identifier, *skip_splices(q + 1));
          if (!sign && !separator && !in(k_identifier, *q) && *q != '.') {
            break;
          }
        }
      } else if (in(k_identifier, *q)) {
        std::array<char, 4> word{};  // enough to tell a prefix
        std::size_t length = 0;
        for (; q < quote && in(k_identifier, *q); q = skip_splices(q + 1)) {
          if (length < word.size()) {
            word[length] = *q;
          }
          ++length;
        }
        if (q >= quote) {
          std::string_view prefix(word.data(), std::min(length, word.size()));
          bool raw = prefix == "R" || prefix == "LR" || prefix == "uR" || prefix == "UR" ||
                     prefix == "u8R";
          return raw && !suffix ? Before::raw_prefix : Before::other;
        }
      } else {
        ++q;
      }
      suffix = false;
    }
    return Before::other;
  }

  bool has_raw_prefix(const char* quote) const {
    return c_family_ && before(quote) == Before::raw_prefix;
  }

  // The raw string whose '"' is at `quote`: just after its closing
  // delimiter, or the end of the text (of the line in a directive, where
  // the preprocessor ends one); nullptr when its delimiter is none, which
  // makes it an ordinary string.
  const char* skip_raw_string(const char* quote, bool in_directive) const {
    const char* delimiter = quote + 1;
    const char* open = delimiter;
    while (open < end_ && *open != '(') {
      char c = *open;
      if (open - delimiter >= 16 || c <= ' ' || c >= 127 || c == ')' || c == '\\') {
        return nullptr;
      }
      ++open;
    }
    if (open == end_) {
      return nullptr;
    }
    std::size_t length = static_cast<std::size_t>(open - delimiter);
    // A splice's newline is the raw string's own; the directive's line ends
    // at the first other one.
    const char* limit = in_directive ? line_end(open) : end_;
    for (const char* q = open + 1;;) {
      const char* close = find(q, limit, ')');
      if (close == nullptr) {
        return limit;
      }
      if (static_cast<std::size_t>(limit - close) > length + 1 &&
          std::memcmp(close + 1, delimiter, length) == 0 && close[length + 1] == '"') {
        return close + length + 2;
      }
      q = close + 1;
    }
  }

  // Whether the '\'' at `quote` separates digits (1'000), as C++14 and C23
  // allow: it stands inside a number and a digit or letter follows.
  bool is_digit_separator(const char* quote) const {
    if (!c_family_) {
      return false;
    }
    const char* next = skip_splices(quote + 1);
    return next < end_ && in(k_identifier, *next) && before(quote) == Before::number;
  }

  // An assembler's character constant: the quote and the one character
  // after it ('a, '\n), no closing quote.
  const char* skip_assembler_character(const char* q) const {
    ++q;
    if (q < end_ && *q == '\\') {
      ++q;
    }
    if (q < end_ && *q != '\n') {
      ++q;
    }
    return q;
  }

  // Past the literal whose quote is at `q` (or past a digit separator).
  const char* skip_literal(const char* q, bool in_directive) {
    const char* after = nullptr;
    if (*q == '"') {
      if (has_raw_prefix(q)) {
        after = skip_raw_string(q, in_directive);
      }
      if (after == nullptr) {
        after = skip_quoted(q + 1, '"');
      }
    } else if (!preprocessed_) {
      after = skip_assembler_character(q);
    } else if (is_digit_separator(q)) {
      return q + 1;
    } else {
      after = skip_quoted(q + 1, '\'');
    }
    literal_end_ = after;
    return after;
  }

  // From `q` inside a logical line: its end (a newline or the end of the
  // text), or with `at_semicolon` the first ';' outside comments and
  // literals, whichever comes first.
  const char* skip_code(const char* q, bool in_directive, bool at_semicolon) {
    const CharSet& stops = at_semicolon ? k_statement_stops : k_code_stops;
    for (;;) {
      while (q < end_ && !in(stops, *q)) {
        ++q;
      }
      if (q == end_) {
        return end_;
      }
      switch (*q) {
        case '\n':
        case ';':
          return q;
        case '\\': {
          std::size_t n = splice_length(q);
          q += n != 0 ? n : 1;
          break;
        }
        case '/':
          q = skip_slash(q);
          break;
        default:  // a quote
          q = skip_literal(q, in_directive);
          break;
      }
    }
  }

  // `p_` at the start of a line outside comments and literals.
  void scan_line() {
    const char* q = p_;
    for (;;) {
      while (q < end_ && is_blank(*q)) {
        ++q;
      }
      if (q == end_) {
        p_ = end_;
        return;
      }
      if (*q == '\\') {
        std::size_t n = splice_length(q);
        if (n == 0) {
          break;
        }
        q += n;
      } else if (*q == '/') {
        // A comment, even one that spans lines, is a blank: a '#' after it
        // still begins a directive.
        const char* after = skip_slash(q);
        if (after == q + 1) {
          break;
        }
        q = after;
      } else {
        break;
      }
    }
    if (q == end_) {
      p_ = end_;
      return;
    }
    if (*q == '\n') {
      p_ = q + 1;
      return;
    }
    if (preprocessed_ && begins_directive(q)) {
      p_ = q;
      directive();
      return;
    }
    if (!preprocessed_ && *q == '#') {
      // A comment to gas on every target, where a line begins with it.
      q = line_end(q + 1);
    } else if (assembler_) {
      q = statements(q);
    } else {
      q = skip_code(q, false, false);
    }
    p_ = q < end_ ? q + 1 : end_;
  }

  bool at(const char* q, char c) const { return q < end_ && *q == c; }

  // Whether the first token of a line, at `q`, is '#' (or "%:"), not the
  // "##" (or "%:%:") that a line of code may begin with.
  bool begins_directive(const char* q) const {
    const char* next = nullptr;
    if (*q == '#') {
      next = skip_splices(q + 1);
    } else if (c_family_ && *q == '%' && at(skip_splices(q + 1), ':')) {
      next = skip_splices(skip_splices(q + 1) + 1);
    } else {
      return false;
    }
    // "##" and "%:%:" paste; "#%:" and "%:#" are '#' and then '#'.
    return *q == '#' ? !at(next, '#') : !(at(next, '%') && at(skip_splices(next + 1), ':'));
  }

  // Statements of the assembler from `q`, the first character of a line's
  // first one, to the line's end: each may begin with labels ("x:", "1:")
  // and be an .include or .incbin of a quoted name, which gas demands (and
  // a blank before it). A ';' separates statements, as on most targets.
  const char* statements(const char* q) {
    for (;;) {
      for (;;) {
        const char* r = q;
        while (r < end_ && in(k_symbol, *r)) {
          ++r;
        }
        if (r == q || !at(r, ':')) {
          break;
        }
        q = skip_assembler_blanks(r + 1);
      }
      const char* r = q;
      while (r < end_ && in(k_symbol, *r)) {
        ++r;
      }
      std::string_view word(q, static_cast<std::size_t>(r - q));
      if (equals_ignoring_case(word, ".include") || equals_ignoring_case(word, ".incbin")) {
        const char* name = skip_assembler_blanks(r);
        if (name > r && at(name, '"')) {
          const char* close = name + 1;
          while (close < end_ && *close != '"' && *close != '\n') {
            ++close;
          }
          if (at(close, '"')) {
            add(IncludeLine::Form::quoted, std::string(name + 1, close), line_of(q), false, false,
                true);
            out_.includes.back().binary = equals_ignoring_case(word, ".incbin");
            r = close + 1;
          }
        }
      }
      q = skip_code(r, false, true);
      if (!at(q, ';')) {
        return q;
      }
      q = skip_assembler_blanks(q + 1);
    }
  }

  const char* skip_assembler_blanks(const char* q) const {
    for (;;) {
      while (q < end_ && is_blank(*q)) {
        ++q;
      }
      if (at(q, '\\') && splice_length(q) != 0) {
        q += splice_length(q);
      } else if (at(q, '/') && at(skip_splices(q + 1), '*')) {
        q = skip_block_comment(skip_splices(q + 1) + 1);
      } else {
        return q;
      }
    }
  }

  // Reading a directive: logical characters at `p_`, splices skipped.

  // The character at `p_` after any splices, or -1 at the end of the text.
  int peek() {
    p_ = skip_splices(p_);
    return p_ < end_ ? static_cast<unsigned char>(*p_) : -1;
  }

  static bool ends_directive(int c) { return c < 0 || c == '\n'; }

  // Blanks and comments inside a directive; a block comment may span lines
  // without ending it. Whether any were skipped.
  bool skip_directive_blanks() {
    bool skipped = false;
    for (;;) {
      int c = peek();
      if (c >= 0 && is_blank(static_cast<char>(c))) {
        ++p_;
      } else if (c == '/') {
        const char* after = skip_slash(p_);
        if (after == p_ + 1) {
          return skipped;
        }
        p_ = after;
      } else {
        return skipped;
      }
      skipped = true;
    }
  }

  // The identifier (or number) at `p_`, into `word_`.
  const std::string& read_word() {
    word_.clear();
    for (int c = peek(); c >= 0 && in(k_identifier, static_cast<char>(c)); c = peek()) {
      word_ += static_cast<char>(c);
      ++p_;
    }
    return word_;
  }

  // `p_` at a '#' (or "%:") that begins a directive.
  void directive() {
    std::size_t line = line_of(p_);
    if (*p_ == '%') {
      p_ = skip_splices(p_ + 1);
    }
    ++p_;
    skip_directive_blanks();
    const std::string& word = read_word();
    if (word == "include" || word == "import") {
      include_directive(line, false);
    } else if (word == "include_next") {
      include_directive(line, true);
    } else if (word == "define") {
      define_directive(line);
    } else if (word == "if" || word == "elif") {
      condition_directive(line);
    }
    const char* q = skip_code(p_, true, false);
    p_ = q < end_ ? q + 1 : end_;
  }

  // The name of the "..." or <...> header name at `p_` into `name`;
  // false, with `p_` where it was, when it is not closed on its line.
  bool read_header_name(std::string& name) {
    const char* start = p_;
    char close = *p_ == '"' ? '"' : '>';
    ++p_;
    for (int c = peek(); !ends_directive(c); c = peek()) {
      ++p_;
      if (c == close) {
        return true;
      }
      name += static_cast<char>(c);
    }
    name.clear();
    p_ = start;
    return false;
  }

  void include_directive(std::size_t line, bool next) {
    skip_directive_blanks();
    int c = peek();
    if (ends_directive(c)) {
      return;
    }
    std::string name;
    if ((c == '"' || c == '<') && read_header_name(name)) {
      add(c == '"' ? IncludeLine::Form::quoted : IncludeLine::Form::angled, std::move(name), line,
          next, false, false);
      return;
    }
    add(IncludeLine::Form::macro, read_tokens(false), line, next, false, false);
  }

  void define_directive(std::size_t line) {
    skip_directive_blanks();
    const std::string& name = read_word();
    if (name.empty() || is_digit(name[0])) {
      return;
    }
    Definition definition;
    definition.name = name;
    definition.line = line;
    if (peek() == '(') {
      definition.function_like = true;
      ++p_;
      for (;;) {
        skip_directive_blanks();
        int c = peek();
        if (ends_directive(c)) {
          break;
        }
        ++p_;
        if (c == ')') {
          break;
        }
      }
    }
    definition.body = read_tokens(false);
    out_.definitions.push_back(std::move(definition));
  }

  // __has_include(...) and __has_include_next(...) anywhere in the condition.
  void condition_directive(std::size_t line) {
    for (;;) {
      skip_directive_blanks();
      int c = peek();
      if (ends_directive(c)) {
        return;
      }
      if (in(k_identifier, static_cast<char>(c))) {
        const std::string& word = read_word();
        bool next = word == "__has_include_next";
        if (next || word == "__has_include") {
          has_include(line, next);
        }
      } else if (c == '"' || c == '\'') {
        p_ = skip_literal(p_, true);
      } else {
        ++p_;
      }
    }
  }

  void has_include(std::size_t line, bool next) {
    skip_directive_blanks();
    if (peek() != '(') {
      return;
    }
    ++p_;
    skip_directive_blanks();
    int c = peek();
    std::string name;
    if ((c == '"' || c == '<') && read_header_name(name)) {
      add(c == '"' ? IncludeLine::Form::quoted : IncludeLine::Form::angled, std::move(name), line,
          next, true, false);
      skip_directive_blanks();
      if (peek() == ')') {
        ++p_;
      }
      return;
    }
    std::string tokens = read_tokens(true);
    if (!tokens.empty()) {
      add(IncludeLine::Form::macro, std::move(tokens), line, next, true, false);
    }
  }

  // The tokens from `p_` to the directive's end (or, `in_parentheses`, to
  // the ')' that closes an argument, which is consumed): literals as
  // written, comments gone, each run of blanks one space, none at the ends.
  std::string read_tokens(bool in_parentheses) {
    std::string out;
    int depth = 0;
    for (;;) {
      bool blank = skip_directive_blanks();
      int c = peek();
      if (ends_directive(c)) {
        return out;
      }
      if (in_parentheses) {
        if (c == ')' && depth == 0) {
          ++p_;
          return out;
        }
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      }
      if (blank && !out.empty()) {
        out += ' ';
      }
      if (c == '"' && has_raw_prefix(p_)) {
        if (const char* after = skip_raw_string(p_, true)) {
          out.append(p_, after);
          p_ = after;
          literal_end_ = after;
          continue;
        }
      }
      if ((c == '"' || c == '\'') && !(c == '\'' && is_digit_separator(p_))) {
        copy_quoted(out);
        literal_end_ = p_;
        continue;
      }
      out += static_cast<char>(c);
      ++p_;
    }
  }

  // The string or character literal at `p_`, as written but for splices.
  void copy_quoted(std::string& out) {
    char quote = *p_;
    out += quote;
    ++p_;
    for (int c = peek(); !ends_directive(c); c = peek()) {
      out += static_cast<char>(c);
      ++p_;
      if (c == quote) {
        return;
      }
      if (c == '\\') {
        int escaped = peek();
        if (!ends_directive(escaped)) {
          out += static_cast<char>(escaped);
          ++p_;
        }
      }
    }
  }

  void add(IncludeLine::Form form, std::string name, std::size_t line, bool next, bool optional,
           bool assembler) {
    IncludeLine include;
    include.form = form;
    include.name = std::move(name);
    include.line = line;
    include.next = next;
    include.optional = optional;
    include.assembler = assembler;
    out_.includes.push_back(std::move(include));
  }

  const char* begin_;
  const char* end_;
  const char* p_;
  const char* counted_;      // where line_ was counted to
  const char* literal_end_;  // just after the last literal skipped
  std::size_t line_ = 1;
  bool preprocessed_;  // the preprocessor reads it: directives, splices
  bool assembler_;     // the assembler reads it: .include and .incbin
  bool c_family_;      // C and C++: raw strings, digit separators, "%:"
  std::string word_;
  ScannedFile out_;
};

// Expansion of macro includes: preprocessing tokens, each with the names of
// the macros whose expansion it came from, which it does not expand again.

struct Token {
  enum class Kind { identifier, number, literal, punctuator };
  Kind kind = Kind::punctuator;
  std::string_view text;
  bool blank_before = false;
  std::vector<std::string_view> hidden;
};

// Punctuators of more than one character that decide where a <...> header
// name ends (">>" or "->" is no '>') or that stop the expansion ("##").
constexpr std::array<std::string_view, 8> k_long_punctuators = {
    ">>=", "<<=", "##", ">>", "<<", ">=", "<=", "->",
};

std::size_t literal_end(std::string_view s, std::size_t i) {
  char quote = s[i];
  for (++i; i < s.size() && s[i] != quote; ++i) {
    if (s[i] == '\\') {
      ++i;
    }
  }
  return std::min(i + 1, s.size());
}

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> tokens;
  bool blank = false;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (is_blank(c) || c == '\n') {
      blank = true;
      ++i;
      continue;
    }
    std::size_t start = i;
    Token token;
    if (in(k_identifier, c) && !is_digit(c)) {
      while (i < s.size() && in(k_identifier, s[i])) {
        ++i;
      }
      std::string_view word = s.substr(start, i - start);
      bool prefix = word == "L" || word == "u" || word == "U" || word == "u8" || word == "R" ||
                    word == "LR" || word == "uR" || word == "UR" || word == "u8R";
      if (prefix && i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        i = literal_end(s, i);
        token.kind = Token::Kind::literal;
      } else {
        token.kind = Token::Kind::identifier;
      }
    } else if (is_digit(c) || (c == '.' && i + 1 < s.size() && is_digit(s[i + 1]))) {
      for (++i; i < s.size(); ++i) {
        char d = s[i];
        bool sign = (d == '+' || d == '-') && std::strchr("eEpP", s[i - 1]) != nullptr;
        bool separator = d == '\'' && i + 1 < s.size() && in(k_identifier, s[i + 1]);
        if (separator) {
          ++i;
        } else if (!sign && !in(k_identifier, d) && d != '.') {
          break;
        }
      }
      token.kind = Token::Kind::number;
    } else if (c == '"' || c == '\'') {
      i = literal_end(s, i);
      token.kind = Token::Kind::literal;
    } else {
      std::size_t length = 1;
      for (std::string_view punctuator : k_long_punctuators) {
        if (s.compare(i, punctuator.size(), punctuator) == 0) {
          length = punctuator.size();
          break;
        }
      }
      i += length;
    }
    token.text = s.substr(start, i - start);
    token.blank_before = blank;
    tokens.push_back(std::move(token));
    blank = false;
  }
  return tokens;
}

// Tokens spelled again for a message, a space wherever a blank stood before
// one, cut short after some 60 characters.
std::string spell(const std::vector<Token>& tokens) {
  constexpr std::size_t k_shown = 60;
  std::string out;
  for (const Token& token : tokens) {
    if (out.size() > k_shown) {
      return out + " ...";
    }
    if (token.blank_before && !out.empty()) {
      out += ' ';
    }
    out += token.text;
  }
  return out;
}

constexpr std::size_t k_max_tokens = 4096;

class Expander {
 public:
  explicit Expander(const DefinitionTable& definitions) : definitions_(definitions) {}

  Expansion run(std::string_view tokens) {
    std::vector<Branch> pending(1);
    pending[0].tokens = tokenize(tokens);
    while (!pending.empty() && !stopped_) {
      Branch branch = std::move(pending.back());
      pending.pop_back();
      if (expand(branch, pending)) {
        finish(branch);
      }
    }
    return std::move(result_);
  }

 private:
  // One combination of values: the tokens so far, how far they are final,
  // and the definition taken for each name met, so that a name means the
  // same wherever it stands in one combination.
  struct Branch {
    std::vector<Token> tokens;
    std::size_t done = 0;
    std::vector<std::pair<std::string_view, const Definition*>> chosen;
  };

  // The distinct definitions of `name`, in the table's order.
  const std::vector<const Definition*>& values_of(std::string_view name) {
    auto cached = values_.find(name);
    if (cached != values_.end()) {
      return cached->second;
    }
    std::vector<const Definition*>& values = values_[name];
    auto found = definitions_.find(std::string(name));
    if (found != definitions_.end()) {
      for (const Definition& definition : found->second) {
        bool seen = std::any_of(values.begin(), values.end(), [&](const Definition* other) {
          return other->function_like == definition.function_like && other->body == definition.body;
        });
        if (!seen) {
          values.push_back(&definition);
        }
      }
    }
    return values;
  }

  void fail(std::string reason) {
    if (!result_.unfollowable) {
      result_.unfollowable = true;
      result_.reason = std::move(reason);
    }
  }

  // Replaces macros in `branch` until none is left (true), or forks it into
  // `pending`, one branch for each value of a name, or drops it (false).
  bool expand(Branch& branch, std::vector<Branch>& pending) {
    std::vector<Token>& tokens = branch.tokens;
    while (branch.done < tokens.size()) {
      Token& token = tokens[branch.done];
      if (token.kind != Token::Kind::identifier ||
          std::find(token.hidden.begin(), token.hidden.end(), token.text) != token.hidden.end()) {
        ++branch.done;
        continue;
      }
      const std::vector<const Definition*>& values = values_of(token.text);
      if (values.empty()) {
        ++branch.done;
        continue;
      }
      auto chosen = std::find_if(branch.chosen.begin(), branch.chosen.end(),
                                 [&](const auto& entry) { return entry.first == token.text; });
      if (chosen == branch.chosen.end()) {
        if (values.size() > 1) {
          combinations_ += values.size() - 1;
          if (combinations_ > k_max_expansions) {
            fail("more than " + std::to_string(k_max_expansions) + " combinations of values");
            stopped_ = true;
            return false;
          }
          // Last pushed is taken first: the first value's names come first.
          for (std::size_t i = values.size(); i-- > 0;) {
            Branch fork = branch;
            fork.chosen.emplace_back(token.text, values[i]);
            pending.push_back(std::move(fork));
          }
          return false;
        }
        branch.chosen.emplace_back(token.text, values[0]);
        chosen = branch.chosen.end() - 1;
      }
      const Definition& definition = *chosen->second;
      if (definition.function_like) {
        // Not followed by '(' the name is not invoked and stays as it is.
        if (branch.done + 1 < tokens.size() && tokens[branch.done + 1].text == "(") {
          fail("'" + definition.name + "' is a function-like macro");
          return false;
        }
        ++branch.done;
        continue;
      }
      std::vector<Token> body = tokenize(definition.body);
      if (std::any_of(body.begin(), body.end(), [](const Token& t) {
            return t.kind == Token::Kind::punctuator && t.text == "##";
          })) {
        fail("'" + definition.name + "' pastes tokens with ##");
        return false;
      }
      std::vector<std::string_view> hidden = token.hidden;
      hidden.push_back(token.text);
      for (Token& t : body) {
        t.hidden = hidden;
      }
      // GCC, reading a directive, keeps no blank before the first token of
      // an expansion.
      if (!body.empty()) {
        body.front().blank_before = false;
      }
      auto at = tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(branch.done));
      tokens.insert(at, std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
      if (tokens.size() > k_max_tokens) {
        fail("expands to more than " + std::to_string(k_max_tokens) + " tokens");
        return false;
      }
    }
    return true;
  }

  void finish(const Branch& branch) {
    const std::vector<Token>& tokens = branch.tokens;
    if (tokens.empty()) {
      fail("expands to nothing");
      return;
    }
    const Token& first = tokens.front();
    if (first.kind == Token::Kind::literal && first.text.front() == '"' && tokens.size() == 1) {
      add_name(std::string(first.text));
      return;
    }
    if (first.kind == Token::Kind::punctuator && first.text == "<") {
      auto close = std::find_if(tokens.begin() + 1, tokens.end(), [](const Token& t) {
        return t.kind == Token::Kind::punctuator && t.text == ">";
      });
      if (close != tokens.end() && close + 1 == tokens.end()) {
        std::string name = "<";
        for (auto t = tokens.begin() + 1; t != close; ++t) {
          if (t->blank_before) {
            name += ' ';
          }
          name += t->text;
        }
        add_name(name + ">");
        return;
      }
    }
    if (first.kind == Token::Kind::identifier && values_of(first.text).empty()) {
      result_.defined_nowhere = true;
      return;
    }
    fail("expands to '" + spell(tokens) + "', which is no header name");
  }

  void add_name(std::string name) {
    if (std::find(result_.names.begin(), result_.names.end(), name) == result_.names.end()) {
      result_.names.push_back(std::move(name));
    }
  }

  const DefinitionTable& definitions_;
  std::unordered_map<std::string_view, std::vector<const Definition*>> values_;
  std::size_t combinations_ = 1;
  bool stopped_ = false;
  Expansion result_;
};

}  // namespace

ScannedFile scan_text(std::string_view text, Dialect dialect) {
  return Scanner(text, dialect).run();
}

Definition parse_compile_definition(std::string_view definition) {
  // As the compiler reads -D: the first '=' turns into a blank and the
  // whole is read as a #define; with no '=' the value is 1.
  if (definition.empty() || !in(k_identifier, definition[0]) || is_digit(definition[0])) {
    return {};
  }
  std::string directive = "#define ";
  directive += definition;
  std::size_t equals = directive.find('=');
  if (equals == std::string::npos) {
    directive += " 1";
  } else {
    directive[equals] = ' ';
  }
  ScannedFile scanned = scan_text(directive, Dialect::c_family);
  if (scanned.definitions.empty()) {
    return {};
  }
  Definition result = std::move(scanned.definitions.front());
  result.line = 0;
  return result;
}

Expansion expand_include(std::string_view tokens, const DefinitionTable& definitions) {
  return Expander(definitions).run(tokens);
}

}  // namespace fernwright::scan
