#include "pattern.h"

#include <algorithm>
#include <optional>

// A pattern is read once into tokens, and every bracket expression into the
// set of bytes it takes, so that matching never parses. Where git's reading
// has corners of its own they are kept on purpose, each noted where it is
// read, so that every line matches what git would have it match.
//
// Matching many paths against many patterns is mostly turning them down:
// each pattern knows the literal bytes its subject must begin and end with
// and its least length, a list files its patterns by the last byte, and only
// what passes those runs the matcher, on what lies between the literal ends.

namespace fernwright::scan {

namespace {

bool is_upper(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}

bool is_lower(unsigned char c) {
  return c >= 'a' && c <= 'z';
}

unsigned char to_lower(unsigned char c) {
  return is_upper(c) ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

unsigned char to_upper(unsigned char c) {
  return is_lower(c) ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool same_byte(unsigned char a, unsigned char b, bool fold_case) {
  return fold_case ? to_lower(a) == to_lower(b) : a == b;
}

// The literal ends are a few bytes: a loop beats a call to memcmp.
bool same_bytes(const char* a, std::string_view b, bool fold_case) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (!same_byte(static_cast<unsigned char>(a[i]), static_cast<unsigned char>(b[i]), fold_case)) {
      return false;
    }
  }
  return true;
}

bool holds_slash(const char* at, const char* end) {
  for (; at != end; ++at) {
    if (*at == '/') {
      return true;
    }
  }
  return false;
}

// The classes git's wildmatch knows, over ASCII only, each as git draws it
// (its "space" is tab, newline, carriage return and space: no \v or \f).
std::optional<bool> in_class(std::string_view name, unsigned char c) {
  bool digit = c >= '0' && c <= '9';
  bool alpha = is_upper(c) || is_lower(c);
  bool graph = c >= 0x21 && c <= 0x7e;
  if (name == "alnum") {
    return alpha || digit;
  }
  if (name == "alpha") {
    return alpha;
  }
  if (name == "blank") {
    return c == ' ' || c == '\t';
  }
  if (name == "cntrl") {
    return c < 0x20 || c == 0x7f;
  }
  if (name == "digit") {
    return digit;
  }
  if (name == "graph") {
    return graph;
  }
  if (name == "lower") {
    return is_lower(c);
  }
  if (name == "print") {
    return graph || c == ' ';
  }
  if (name == "punct") {
    return graph && !alpha && !digit;
  }
  if (name == "space") {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  }
  if (name == "upper") {
    return is_upper(c);
  }
  if (name == "xdigit") {
    return digit || (to_lower(c) >= 'a' && to_lower(c) <= 'f');
  }
  return std::nullopt;
}

// One member of a bracket expression: a byte, a range of bytes or a class.
struct Member {
  enum class Kind { byte, range, named_class } kind;
  unsigned char low;
  unsigned char high;
  std::string_view name;
};

// Whether a member takes `c`, a byte of the path that case folding has
// already lowered (git lowers the path's byte, never the pattern's: so with
// core.ignorecase "[A]" takes neither "a" nor "A", while a range also tries
// the upper case of a lower case byte, and [:upper:] takes lower case too).
bool member_takes(const Member& member, unsigned char c, bool fold_case) {
  switch (member.kind) {
    case Member::Kind::byte:
      return c == member.low;
    case Member::Kind::range:
      if (c >= member.low && c <= member.high) {
        return true;
      }
      return fold_case && is_lower(c) && to_upper(c) >= member.low && to_upper(c) <= member.high;
    case Member::Kind::named_class:
      if (fold_case && member.name == "upper" && is_lower(c)) {
        return true;
      }
      return in_class(member.name, c).value_or(false);
  }
  return false;
}

// Reads the bracket expression that begins at body[at] ("["), leaving `at`
// just past its "]". Nothing when git's wildmatch would give up on the whole
// pattern: no closing "]", a "\" at the very end, or a class it does not
// know ("[[:word:]]", "[[::]]").
std::optional<std::vector<Member>> read_bracket(std::string_view body, std::size_t& at,
                                                bool& negated) {
  std::size_t i = at + 1;
  negated = i < body.size() && (body[i] == '!' || body[i] == '^');
  if (negated) {
    ++i;
  }
  std::vector<Member> members;
  // The byte before, which a "-" makes the start of a range; none at the
  // start, after a range or after a class, where a "-" is itself.
  int previous = -1;
  // The first member may be "]", which then is itself.
  for (bool first = true;; first = false) {
    if (i >= body.size()) {
      return std::nullopt;
    }
    auto c = static_cast<unsigned char>(body[i]);
    if (c == ']' && !first) {
      at = i + 1;
      return members;
    }
    if (c == '\\') {
      if (++i >= body.size()) {
        return std::nullopt;
      }
      c = static_cast<unsigned char>(body[i]);
      members.push_back({Member::Kind::byte, c, c, {}});
      previous = c;
      ++i;
    } else if (c == '-' && previous >= 0 && i + 1 < body.size() && body[i + 1] != ']') {
      i += 1;
      auto high = static_cast<unsigned char>(body[i]);
      if (high == '\\') {
        if (++i >= body.size()) {
          return std::nullopt;
        }
        high = static_cast<unsigned char>(body[i]);
      }
      members.push_back({Member::Kind::range, static_cast<unsigned char>(previous), high, {}});
      previous = -1;
      ++i;
    } else if (c == '[' && i + 1 < body.size() && body[i + 1] == ':') {
      // A class runs to the next "]", which must follow a ":"; without one
      // the "[" is a member like any other and reading goes on after it.
      std::size_t close = body.find(']', i + 2);
      if (close == std::string_view::npos) {
        return std::nullopt;
      }
      if (close == i + 2 || body[close - 1] != ':') {
        members.push_back({Member::Kind::byte, c, c, {}});
        previous = c;
        ++i;
        continue;
      }
      std::string_view name = body.substr(i + 2, close - 1 - (i + 2));
      if (!in_class(name, 0).has_value()) {
        return std::nullopt;
      }
      members.push_back({Member::Kind::named_class, 0, 0, name});
      previous = -1;
      i = close + 1;
    } else {
      members.push_back({Member::Kind::byte, c, c, {}});
      previous = c;
      ++i;
    }
  }
}

}  // namespace

Pattern::Pattern(std::string_view line) : text_(line) {
  // git reads a line ending in CR LF without its CR.
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  if (line.empty() || line.front() == '#') {
    blank_or_comment_ = true;
    never_ = true;
    return;
  }
  // Trailing spaces go, but not one escaped by "\" nor those before it; a
  // "\" at the very end keeps them all.
  std::size_t first_trailing_space = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (first_trailing_space == std::string_view::npos) {
        first_trailing_space = i;
      }
      continue;
    }
    if (line[i] == '\\' && ++i == line.size()) {
      first_trailing_space = std::string_view::npos;
      break;
    }
    first_trailing_space = std::string_view::npos;
  }
  if (first_trailing_space != std::string_view::npos) {
    line = line.substr(0, first_trailing_space);
  }
  if (line.empty()) {
    blank_or_comment_ = true;
    never_ = true;
    return;
  }
  if (line.front() == '!') {
    negated_ = true;
    line.remove_prefix(1);
  }
  // Only the last "/" goes, escaped or not: "a\/" is "a\" for directories,
  // which matches nothing, as "a//" is "a/", which no path ends with.
  if (!line.empty() && line.back() == '/') {
    directories_only_ = true;
    line.remove_suffix(1);
  }
  // Any "/" left anchors, even an escaped one or one in brackets.
  anchored_ = line.find('/') != std::string_view::npos;
  if (anchored_ && line.front() == '/') {
    line.remove_prefix(1);
  }
  body_ = std::string(line);
  compile();
}

void Pattern::compile() {
  std::string_view body = body_;
  if (body.empty()) {
    never_ = true;
    return;
  }
  // git compares an anchored pattern's bytes up to its first "*", "?", "["
  // or "\" on their own and hands only the rest to wildmatch, which then
  // takes a "**" right there for one at the start, spanning directories:
  // "a**/b" matches "ab", "a/b" and "a/x/b", "/a**" matches "ab/c".
  std::size_t handed_on = anchored_ ? body.find_first_of("*?[\\") : 0;
  for (std::size_t i = 0; i < body.size();) {
    auto c = static_cast<unsigned char>(body[i]);
    if (c == '\\') {
      // A "\" at the end is compared with the end of the path: no match.
      if (i + 1 == body.size()) {
        never_ = true;
        return;
      }
      // git folds the pattern's bytes but not an escaped one, which then
      // meets the path's byte folded to lower case: with core.ignorecase
      // "\A" matches neither "a" nor "A".
      auto escaped = static_cast<unsigned char>(body[i + 1]);
      tokens_.push_back({is_upper(escaped) ? Op::escaped_upper : Op::literal, escaped, 0});
      i += 2;
    } else if (c == '?') {
      tokens_.push_back({Op::one, 0, 0});
      ++i;
    } else if (c == '[') {
      bool negated = false;
      std::optional<std::vector<Member>> members = read_bracket(body, i, negated);
      if (!members) {
        never_ = true;
        return;
      }
      std::size_t set = sets_.size() / 2;
      sets_.resize(sets_.size() + 2);
      for (int fold = 0; fold < 2; ++fold) {
        std::bitset<256>& bytes = sets_[2 * set + static_cast<std::size_t>(fold)];
        for (unsigned byte = 0; byte < 256; ++byte) {
          auto seen = static_cast<unsigned char>(
              fold != 0 ? to_lower(static_cast<unsigned char>(byte)) : byte);
          bool taken = false;
          for (const Member& member : *members) {
            taken = taken || member_takes(member, seen, fold != 0);
          }
          bytes[byte] = taken != negated && byte != '/';
        }
      }
      tokens_.push_back({Op::bracket, 0, set});
    } else if (c == '*') {
      std::size_t end = body.find_first_not_of('*', i);
      if (end == std::string_view::npos) {
        end = body.size();
      }
      // Two or more spanning directories: a whole name, after the start or
      // a "/" and before the end, a "/" or an escaped "/".
      bool after = i == 0 || body[i - 1] == '/' || i == handed_on;
      bool before_slash = end < body.size() && body[end] == '/';
      bool before_escaped_slash =
          end + 1 < body.size() && body[end] == '\\' && body[end + 1] == '/';
      if (end - i >= 2 && after && before_slash) {
        tokens_.push_back({Op::any_dirs, 0, 0});
        end += 1;
      } else if (end - i >= 2 && after && (end == body.size() || before_escaped_slash)) {
        // Before an escaped "/" it takes no "nothing": "**\/b" is not "b".
        tokens_.push_back({Op::any, 0, 0});
      } else {
        tokens_.push_back({Op::star, 0, 0});
      }
      i = end;
    } else {
      tokens_.push_back({Op::literal, c, 0});
      ++i;
    }
  }

  std::size_t leading = 0;
  while (leading < tokens_.size() && tokens_[leading].op == Op::literal) {
    literal_prefix_.push_back(static_cast<char>(tokens_[leading].c));
    ++leading;
  }
  literal_ = leading == tokens_.size();
  if (!literal_) {
    std::size_t trailing = tokens_.size();
    while (tokens_[trailing - 1].op == Op::literal) {
      --trailing;
    }
    for (std::size_t i = trailing; i < tokens_.size(); ++i) {
      literal_suffix_.push_back(static_cast<char>(tokens_[i].c));
    }
  }
  for (const Token& token : tokens_) {
    if (token.op != Op::star && token.op != Op::any && token.op != Op::any_dirs) {
      ++min_length_;
    }
  }
}

bool Pattern::matches(std::string_view path, bool is_directory, bool fold_case) const {
  if (never_ || (directories_only_ && !is_directory)) {
    return false;
  }
  if (!anchored_) {
    std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) {
      path.remove_prefix(slash + 1);
    }
  }
  return matches_subject(path, fold_case);
}

bool Pattern::matches_subject(std::string_view subject, bool fold_case) const {
  if (literal_) {
    return subject.size() == literal_prefix_.size() &&
           same_bytes(subject.data(), literal_prefix_, fold_case);
  }
  if (subject.size() < min_length_ ||
      !same_bytes(subject.data() + subject.size() - literal_suffix_.size(), literal_suffix_,
                  fold_case) ||
      !same_bytes(subject.data(), literal_prefix_, fold_case)) {
    return false;
  }
  // The literal ends are matched: the tokens between them take the bytes
  // between them.
  const Token* begin = tokens_.data() + literal_prefix_.size();
  const Token* end = tokens_.data() + tokens_.size() - literal_suffix_.size();
  const char* text = subject.data() + literal_prefix_.size();
  const char* text_end = subject.data() + subject.size() - literal_suffix_.size();
  return match_from(begin, end, text, text_end, fold_case) == Result::match;
}

bool Pattern::byte_matches(const Token& token, unsigned char c, bool fold_case) const {
  switch (token.op) {
    case Op::literal:
      return same_byte(c, token.c, fold_case);
    case Op::escaped_upper:
      return fold_case ? false : c == token.c;
    case Op::one:
      return c != '/';
    case Op::bracket:
      return sets_[2 * token.set + (fold_case ? 1 : 0)][c];
    default:
      return false;
  }
}

// out_of_text says the path ran out before the tokens did: then no shorter
// rest of the path can match either, and the runs before stop trying.
Pattern::Result Pattern::match_from(const Token* token, const Token* end, const char* at,
                                    const char* text_end, bool fold_case) const {
  for (; token != end; ++token) {
    switch (token->op) {
      case Op::star:
        return match_star(token + 1, end, at, text_end, fold_case, /*crosses_slash=*/false);
      case Op::any:
        return match_star(token + 1, end, at, text_end, fold_case, /*crosses_slash=*/true);
      case Op::any_dirs:
        return match_dirs(token + 1, end, at, text_end, fold_case);
      default:
        if (at == text_end) {
          return Result::out_of_text;
        }
        if (token->op == Op::literal
                ? !same_byte(static_cast<unsigned char>(*at), token->c, fold_case)
                : !byte_matches(*token, static_cast<unsigned char>(*at), fold_case)) {
          return Result::no_match;
        }
        ++at;
    }
  }
  return at == text_end ? Result::match : Result::no_match;
}

Pattern::Result Pattern::match_star(const Token* next, const Token* end, const char* at,
                                    const char* text_end, bool fold_case,
                                    bool crosses_slash) const {
  if (next == end) {
    return crosses_slash || !holds_slash(at, text_end) ? Result::match : Result::no_match;
  }
  for (;; ++at) {
    if (at == text_end) {
      return match_from(next, end, at, text_end, fold_case);
    }
    // A literal next can only start where its byte is.
    if (next->op != Op::literal || same_byte(static_cast<unsigned char>(*at), next->c, fold_case)) {
      Result result = match_from(next, end, at, text_end, fold_case);
      if (result != Result::no_match) {
        return result;
      }
    }
    if (!crosses_slash && *at == '/') {
      return Result::no_match;
    }
  }
}

Pattern::Result Pattern::match_dirs(const Token* next, const Token* end, const char* at,
                                    const char* text_end, bool fold_case) const {
  // No directory, then each "/" ending one or more; a literal next can only
  // start where its byte is.
  bool literal_next = next != end && next->op == Op::literal;
  for (;;) {
    if (!literal_next ||
        (at != text_end && same_byte(static_cast<unsigned char>(*at), next->c, fold_case))) {
      Result result = match_from(next, end, at, text_end, fold_case);
      // Every way on starts at a name, so a shorter rest fails as well.
      if (result != Result::no_match) {
        return result;
      }
    }
    while (at != text_end && *at != '/') {
      ++at;
    }
    if (at == text_end) {
      return Result::no_match;
    }
    ++at;
  }
}

namespace {

constexpr std::size_t k_word_bytes = 8;

// Up to 8 bytes at the start of `bytes`, the first in the lowest byte.
std::uint64_t head_word(std::string_view bytes, bool fold_case) {
  std::uint64_t word = 0;
  std::size_t count = std::min(bytes.size(), k_word_bytes);
  for (std::size_t i = 0; i < count; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    word |= std::uint64_t{fold_case ? to_lower(c) : c} << (8 * i);
  }
  return word;
}

// Up to 8 bytes at the end of `bytes`, the last in the lowest byte.
std::uint64_t tail_word(std::string_view bytes, bool fold_case) {
  std::uint64_t word = 0;
  std::size_t count = std::min(bytes.size(), k_word_bytes);
  for (std::size_t i = 0; i < count; ++i) {
    auto c = static_cast<unsigned char>(bytes[bytes.size() - 1 - i]);
    word |= std::uint64_t{fold_case ? to_lower(c) : c} << (8 * i);
  }
  return word;
}

std::uint64_t mask_of(std::size_t bytes) {
  return bytes >= k_word_bytes ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
}

}  // namespace

PatternList::PatternList(const std::vector<std::string>& lines, bool fold_case)
    : fold_case_(fold_case) {
  patterns_.reserve(lines.size());
  for (const std::string& line : lines) {
    patterns_.emplace_back(line);
  }
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    const Pattern& pattern = patterns_[i];
    if (pattern.never_) {
      continue;
    }
    const std::string& ending =
        pattern.literal_ ? pattern.literal_prefix_ : pattern.literal_suffix_;
    Candidate candidate;
    candidate.head = head_word(pattern.literal_prefix_, fold_case);
    candidate.head_mask = mask_of(pattern.literal_prefix_.size());
    candidate.tail = tail_word(ending, fold_case);
    candidate.tail_mask = mask_of(ending.size());
    candidate.index = static_cast<std::uint32_t>(i);
    candidate.anchored = pattern.anchored_;
    candidate.directories_only = pattern.directories_only_;
    if (ending.empty()) {
      any_last_.push_back(candidate);
      continue;
    }
    auto last = static_cast<unsigned char>(ending.back());
    by_last_byte_[last].push_back(candidate);
    if (fold_case && to_lower(last) != to_upper(last)) {
      by_last_byte_[last == to_lower(last) ? to_upper(last) : to_lower(last)].push_back(candidate);
    }
  }
}

int PatternList::last_match(std::string_view path, bool is_directory) const {
  if (path.empty()) {
    return -1;
  }
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::uint64_t path_head = head_word(path, fold_case_);
  std::uint64_t name_head = head_word(name, fold_case_);
  std::uint64_t path_tail = tail_word(path, fold_case_);
  // Both lists from their ends, the later pattern first.
  const std::vector<Candidate>& ending = by_last_byte_[static_cast<unsigned char>(path.back())];
  std::size_t in_ending = ending.size();
  std::size_t in_any = any_last_.size();
  while (in_ending > 0 || in_any > 0) {
    const Candidate* candidate = nullptr;
    if (in_any == 0 ||
        (in_ending > 0 && ending[in_ending - 1].index > any_last_[in_any - 1].index)) {
      candidate = &ending[--in_ending];
    } else {
      candidate = &any_last_[--in_any];
    }
    // A path shorter than the literal bytes has zeros in its word where they
    // would be; whatever passes is matched in full, so the words only ever
    // turn a pattern down, never take one.
    if ((candidate->directories_only && !is_directory) ||
        (path_tail & candidate->tail_mask) != candidate->tail ||
        ((candidate->anchored ? path_head : name_head) & candidate->head_mask) != candidate->head) {
      continue;
    }
    const Pattern& pattern = patterns_[candidate->index];
    if (pattern.matches_subject(candidate->anchored ? path : name, fold_case_)) {
      return static_cast<int>(candidate->index);
    }
  }
  return -1;
}

}  // namespace fernwright::scan
