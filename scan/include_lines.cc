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
  Scanner(std::string_view text, const Lexing& lexing)
      : begin_(text.data()),
        end_(text.data() + text.size()),
        p_(begin_),
        counted_(begin_),
        literal_end_(begin_),
        preprocessed_(lexing.preprocessed),
        assembler_(lexing.assembler),
        raw_strings_(lexing.preprocessed && lexing.raw_strings),
        digit_separators_(lexing.preprocessed && lexing.digit_separators),
        digraphs_(lexing.preprocessed && lexing.digraphs) {}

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
  // Where a run over text is: in a line of code, or in a directive, which
  // ends at its logical line's end whatever it holds.
  enum class Within { code, directive };
  // Where a run over an assembler's line stops: its end, or a ';' too.
  enum class Until { line_end, statement_end };
  // What tokens are read to: the directive's end, or the ')' of an
  // argument.
  enum class Extent { directive, argument };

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
    return raw_strings_ && before(quote) == Before::raw_prefix;
  }

  // The raw string whose '"' is at `quote`: just after its closing
  // delimiter, or the end of the text (of the line in a directive, where
  // the preprocessor ends one); nullptr when its delimiter is none, which
  // makes it an ordinary string.
  const char* skip_raw_string(const char* quote, Within within) const {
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
    const char* limit = within == Within::directive ? line_end(open) : end_;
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
    if (!digit_separators_) {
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
  const char* skip_literal(const char* q, Within within) {
    const char* after = nullptr;
    if (*q == '"') {
      if (has_raw_prefix(q)) {
        after = skip_raw_string(q, within);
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
  // text), or, `until` a statement's end, the first ';' outside comments
  // and literals, whichever comes first.
  const char* skip_code(const char* q, Within within, Until until) {
    const CharSet& stops = until == Until::statement_end ? k_statement_stops : k_code_stops;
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
          q = skip_literal(q, within);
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
      q = skip_code(q, Within::code, Until::line_end);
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
    } else if (digraphs_ && *q == '%' && at(skip_splices(q + 1), ':')) {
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
            IncludeLine& include =
                add(IncludeLine::Form::quoted, std::string(name + 1, close), line_of(q));
            include.assembler = true;
            include.binary = equals_ignoring_case(word, ".incbin");
            r = close + 1;
          }
        }
      }
      q = skip_code(r, Within::code, Until::statement_end);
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
    const char* q = skip_code(p_, Within::directive, Until::line_end);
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
      add(c == '"' ? IncludeLine::Form::quoted : IncludeLine::Form::angled, std::move(name), line)
          .next = next;
      return;
    }
    add(IncludeLine::Form::macro, read_tokens(Extent::directive), line).next = next;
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
      // The parameters as written, blanks and comments left out: most are
      // short enough to need no allocation, which a list of them would.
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
        definition.parameters += static_cast<char>(c);
      }
    }
    definition.body = read_tokens(Extent::directive);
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
        p_ = skip_literal(p_, Within::directive);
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
      IncludeLine& include = add(c == '"' ? IncludeLine::Form::quoted : IncludeLine::Form::angled,
                                 std::move(name), line);
      include.next = next;
      include.optional = true;
      skip_directive_blanks();
      if (peek() == ')') {
        ++p_;
      }
      return;
    }
    std::string tokens = read_tokens(Extent::argument);
    if (!tokens.empty()) {
      IncludeLine& include = add(IncludeLine::Form::macro, std::move(tokens), line);
      include.next = next;
      include.optional = true;
    }
  }

  // The tokens from `p_` to the directive's end (or, for an argument, to
  // the ')' that closes it, which is consumed): literals as written,
  // comments gone, each run of blanks one space, none at the ends.
  std::string read_tokens(Extent extent) {
    std::string out;
    int depth = 0;
    for (;;) {
      bool blank = skip_directive_blanks();
      int c = peek();
      if (ends_directive(c)) {
        return out;
      }
      if (extent == Extent::argument) {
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
        if (const char* after = skip_raw_string(p_, Within::directive)) {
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

  IncludeLine& add(IncludeLine::Form form, std::string name, std::size_t line) {
    IncludeLine& include = out_.includes.emplace_back();
    include.form = form;
    include.name = std::move(name);
    include.line = line;
    return include;
  }

  const char* begin_;
  const char* end_;
  const char* p_;
  const char* counted_;      // where line_ was counted to
  const char* literal_end_;  // just after the last literal skipped
  std::size_t line_ = 1;
  bool preprocessed_;      // the preprocessor reads it: directives, splices
  bool assembler_;         // the assembler reads it: .include and .incbin
  bool raw_strings_;       // R"x(...)x"
  bool digit_separators_;  // 1'000
  bool digraphs_;          // "%:"
  std::string word_;
  ScannedFile out_;
};

}  // namespace

bool Lexing::operator==(const Lexing& other) const {
  return preprocessed == other.preprocessed && assembler == other.assembler &&
         trigraphs == other.trigraphs && digraphs == other.digraphs &&
         raw_strings == other.raw_strings && digit_separators == other.digit_separators;
}

Lexing lexing_of(Dialect dialect) {
  Lexing lexing;
  switch (dialect) {
    case Dialect::c_family:
      break;
    case Dialect::preprocessed_assembler:
      lexing.assembler = true;
      lexing.digraphs = false;
      lexing.raw_strings = false;
      lexing.digit_separators = false;
      break;
    case Dialect::plain_assembler:
      lexing.preprocessed = false;
      lexing.assembler = true;
      lexing.digraphs = false;
      lexing.raw_strings = false;
      lexing.digit_separators = false;
      break;
  }
  return lexing;
}

namespace {

// The character a trigraph "??x" stands for, or 0 for none.
char trigraph_of(char c) {
  switch (c) {
    case '=':
      return '#';
    case '/':
      return '\\';
    case '\'':
      return '^';
    case '(':
      return '[';
    case ')':
      return ']';
    case '!':
      return '|';
    case '<':
      return '{';
    case '>':
      return '}';
    case '-':
      return '~';
    default:
      return 0;
  }
}

// `text` with its trigraphs replaced, into `out`; false (and `out` left
// alone) when it has none, which is the usual case and costs one search.
// No trigraph holds a newline, so every line keeps its number.
bool replace_trigraphs(std::string_view text, std::string& out) {
  std::size_t at = text.find("??");
  while (at != std::string_view::npos &&
         (at + 2 >= text.size() || trigraph_of(text[at + 2]) == 0)) {
    at = text.find("??", at + 1);
  }
  if (at == std::string_view::npos) {
    return false;
  }
  out.assign(text.substr(0, at));
  out.reserve(text.size());
  for (std::size_t i = at; i < text.size();) {
    char replaced = i + 2 < text.size() && text[i] == '?' && text[i + 1] == '?'
                        ? trigraph_of(text[i + 2])
                        : '\0';
    if (replaced != 0) {
      out += replaced;
      i += 3;
    } else {
      out += text[i];
      ++i;
    }
  }
  return true;
}

}  // namespace

ScannedFile scan_text(std::string_view text, const Lexing& lexing) {
  std::string replaced;
  if (lexing.preprocessed && lexing.trigraphs && replace_trigraphs(text, replaced)) {
    return Scanner(replaced, lexing).run();
  }
  return Scanner(text, lexing).run();
}

ScannedFile scan_text(std::string_view text, Dialect dialect) {
  return scan_text(text, lexing_of(dialect));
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

}  // namespace fernwright::scan
