#include "macro_expansion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <utility>

namespace fernwright::scan {

namespace {

// Identifiers take '$' and every byte of a UTF-8 sequence, as GCC does.
bool is_identifier_byte(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
         u == '$' || u >= 0x80;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' || c == '\n';
}

// Preprocessing tokens, each with the names of the macros whose expansion
// it came from, which it does not expand again.
struct Token {
  enum class Kind { identifier, number, literal, punctuator, placemarker };
  Kind kind = Kind::punctuator;
  std::string text;
  bool blank_before = false;
  std::vector<std::string> hidden;

  bool is(std::string_view punctuator) const {
    return kind == Kind::punctuator && text == punctuator;
  }
};

using Tokens = std::vector<Token>;

// Punctuators of more than one character that decide where a <...> header
// name ends (">>" or "->" is no '>'), that paste or make strings, or that
// separate parameters. The digraphs of '#' and "##" are read as those.
constexpr std::array<std::string_view, 12> k_long_punctuators = {
    "%:%:", ">>=", "<<=", "...", "##", ">>", "<<", ">=", "<=", "->", "%:", "::",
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

bool is_literal_prefix(std::string_view word) {
  return word == "L" || word == "u" || word == "U" || word == "u8" || word == "R" || word == "LR" ||
         word == "uR" || word == "UR" || word == "u8R";
}

Tokens tokenize(std::string_view s) {
  Tokens tokens;
  bool blank = false;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (is_blank(c)) {
      blank = true;
      ++i;
      continue;
    }
    std::size_t start = i;
    Token token;
    if (is_identifier_byte(c) && !is_digit(c)) {
      while (i < s.size() && is_identifier_byte(s[i])) {
        ++i;
      }
      if (is_literal_prefix(s.substr(start, i - start)) && i < s.size() &&
          (s[i] == '"' || s[i] == '\'')) {
        i = literal_end(s, i);
        token.kind = Token::Kind::literal;
      } else {
        token.kind = Token::Kind::identifier;
      }
    } else if (is_digit(c) || (c == '.' && i + 1 < s.size() && is_digit(s[i + 1]))) {
      for (++i; i < s.size(); ++i) {
        char d = s[i];
        bool sign = (d == '+' || d == '-') && std::strchr("eEpP", s[i - 1]) != nullptr;
        bool separator = d == '\'' && i + 1 < s.size() && is_identifier_byte(s[i + 1]);
        if (separator) {
          ++i;
        } else if (!sign && !is_identifier_byte(d) && d != '.') {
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
    token.text = std::string(s.substr(start, i - start));
    if (token.text == "%:") {
      token.text = "#";
    } else if (token.text == "%:%:") {
      token.text = "##";
    }
    token.blank_before = blank;
    tokens.push_back(std::move(token));
    blank = false;
  }
  return tokens;
}

// Tokens spelled again, a space wherever a blank stood before one (none
// before the first).
std::string spell(const Tokens& tokens, std::size_t at_most = std::string::npos) {
  std::string out;
  for (const Token& token : tokens) {
    if (out.size() > at_most) {
      return out + " ...";
    }
    if (token.blank_before && !out.empty()) {
      out += ' ';
    }
    out += token.text;
  }
  return out;
}

// The names the compiler defines for itself, whose values no list of
// definitions gives: they are defined, but nothing can be made of them.
bool is_built_in(std::string_view name) {
  static constexpr std::string_view k_names[] = {
      "__FILE__",          "__LINE__",      "__COUNTER__",        "__BASE_FILE__",
      "__FILE_NAME__",     "__DATE__",      "__TIME__",           "__TIMESTAMP__",
      "__INCLUDE_LEVEL__", "__has_include", "__has_include_next",
  };
  return std::find(std::begin(k_names), std::end(k_names), name) != std::end(k_names);
}

constexpr std::size_t k_max_tokens = 4096;
// Macro replacements in one combination: far more than any include needs,
// and a bound on a definition that feeds itself through its arguments.
constexpr std::size_t k_max_replacements = 20000;

// A definition with its parameters taken apart.
struct Macro {
  std::string name;
  bool function_like = false;
  // A variadic one last: "__VA_ARGS__" for "...", or GCC's "args" of "args...".
  std::vector<std::string> parameters;
  bool variadic = false;
  std::string body;
};

Macro macro_of(const Definition& definition) {
  Macro macro{definition.name, definition.function_like, {}, false, definition.body};
  if (!definition.function_like || definition.parameters.empty()) {
    return macro;
  }
  for (std::size_t begin = 0;;) {
    std::size_t comma = definition.parameters.find(',', begin);
    std::string parameter = definition.parameters.substr(
        begin, comma == std::string::npos ? std::string::npos : comma - begin);
    if (parameter.size() >= 3 && parameter.compare(parameter.size() - 3, 3, "...") == 0) {
      parameter.resize(parameter.size() - 3);
      macro.variadic = true;
      macro.parameters.push_back(parameter.empty() ? "__VA_ARGS__" : parameter);
      break;
    }
    macro.parameters.push_back(parameter);
    if (comma == std::string::npos) {
      break;
    }
    begin = comma + 1;
  }
  return macro;
}

// One combination's value for each name of several values, in the order
// the expansion met them.
using Choices = std::vector<std::pair<std::string, const Macro*>>;

class Expander;

// One expansion, under fixed choices. It stops where a name of several
// values has none chosen yet (`needs`), to be run again once per value.
class Run {
 public:
  Run(Expander& expander, const Choices& choices) : expander_(expander), choices_(choices) {}

  // The tokens, fully expanded; false where the run stopped (`needs`) or
  // failed (`reason`).
  bool expand(std::deque<Token> input, Tokens& out);

  std::string needs;
  std::string reason;
  bool through_undefined = false;

 private:
  enum class Lookup { none, found, stop };
  Lookup lookup(const std::string& name, const Macro*& definition);
  bool defined(const std::string& name);
  bool fail(std::string why) {
    if (reason.empty()) {
      reason = std::move(why);
    }
    return false;
  }
  bool substitute(const Macro& definition, const std::vector<Tokens>& arguments,
                  const std::vector<std::string>& hidden, Tokens& out);
  bool paste(Token& left, const Token& right);
  Token stringify(const Tokens& argument, bool blank_before) const;
  long parameter_index(const Macro& definition, const Token& token) const;

  Expander& expander_;
  const Choices& choices_;
  std::size_t replacements_ = 0;
};

class Expander {
 public:
  explicit Expander(const DefinitionTable& definitions) : definitions_(definitions) {}

  Expansion run(std::string_view text);

  // The distinct definitions of `name`, in the table's order.
  const std::vector<const Macro*>& values_of(const std::string& name) {
    auto cached = values_.find(name);
    if (cached != values_.end()) {
      return cached->second;
    }
    std::vector<const Macro*>& values = values_[name];
    auto found = definitions_.find(name);
    if (found != definitions_.end()) {
      std::vector<const Definition*> distinct;
      for (const Definition& definition : found->second) {
        bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const Definition* other) {
          return other->function_like == definition.function_like &&
                 other->parameters == definition.parameters && other->body == definition.body;
        });
        if (!seen) {
          distinct.push_back(&definition);
          values.push_back(&macros_.emplace_back(macro_of(definition)));
        }
      }
    }
    return values;
  }

 private:
  void finish(const Tokens& tokens, bool through_undefined);
  void fail(const std::string& reason) {
    if (!result_.unfollowable) {
      result_.unfollowable = true;
      result_.reason = reason;
    }
  }
  void add_name(const std::string& name, bool through_undefined) {
    std::vector<std::string>& list = through_undefined ? result_.through_undefined : result_.names;
    if (std::find(list.begin(), list.end(), name) == list.end()) {
      list.push_back(name);
    }
  }

  const DefinitionTable& definitions_;
  std::unordered_map<std::string, std::vector<const Macro*>> values_;
  std::deque<Macro> macros_;
  Expansion result_;
};

Run::Lookup Run::lookup(const std::string& name, const Macro*& definition) {
  const std::vector<const Macro*>& values = expander_.values_of(name);
  if (values.empty()) {
    return Lookup::none;
  }
  if (values.size() == 1) {
    definition = values[0];
    return Lookup::found;
  }
  for (const auto& [chosen_name, chosen] : choices_) {
    if (chosen_name == name) {
      definition = chosen;
      return Lookup::found;
    }
  }
  needs = name;
  return Lookup::stop;
}

bool Run::defined(const std::string& name) {
  return is_built_in(name) || !expander_.values_of(name).empty();
}

long Run::parameter_index(const Macro& definition, const Token& token) const {
  if (token.kind != Token::Kind::identifier) {
    return -1;
  }
  for (std::size_t i = 0; i < definition.parameters.size(); ++i) {
    if (definition.parameters[i] == token.text) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

Token Run::stringify(const Tokens& argument, bool blank_before) const {
  std::string text = "\"";
  bool first = true;
  for (const Token& token : argument) {
    if (token.kind == Token::Kind::placemarker) {
      continue;
    }
    if (token.blank_before && !first) {
      text += ' ';
    }
    first = false;
    for (char c : token.text) {
      if (token.kind == Token::Kind::literal && (c == '"' || c == '\\')) {
        text += '\\';
      }
      text += c;
    }
  }
  text += '"';
  Token out;
  out.kind = Token::Kind::literal;
  out.text = std::move(text);
  out.blank_before = blank_before;
  return out;
}

bool Run::paste(Token& left, const Token& right) {
  if (right.kind == Token::Kind::placemarker) {
    return true;
  }
  if (left.kind == Token::Kind::placemarker) {
    bool blank = left.blank_before;
    left = right;
    left.blank_before = blank;
    return true;
  }
  std::string text = left.text + right.text;
  Tokens pasted = tokenize(text);
  if (pasted.size() != 1) {
    return fail("pasting '" + left.text + "' and '" + right.text + "' gives no single token");
  }
  left.kind = pasted[0].kind;
  left.text = std::move(text);
  return true;
}

bool Run::substitute(const Macro& definition, const std::vector<Tokens>& arguments,
                     const std::vector<std::string>& hidden, Tokens& out) {
  Tokens body = tokenize(definition.body);
  out.clear();
  for (std::size_t j = 0; j < body.size(); ++j) {
    const Token& token = body[j];
    if (token.kind == Token::Kind::identifier && token.text == "__VA_OPT__") {
      return fail("'" + definition.name + "' uses __VA_OPT__");
    }
    bool pasted_after = j + 1 < body.size() && body[j + 1].is("##");
    if (definition.function_like && token.is("#") && j + 1 < body.size()) {
      long index = parameter_index(definition, body[j + 1]);
      if (index >= 0) {
        out.push_back(stringify(arguments[static_cast<std::size_t>(index)], token.blank_before));
        ++j;
        continue;
      }
    }
    if (token.is("##") && !out.empty() && j + 1 < body.size()) {
      const Token& next = body[++j];
      long index = parameter_index(definition, next);
      Tokens right;
      if (index >= 0) {
        right = arguments[static_cast<std::size_t>(index)];
        // GCC's ", ## __VA_ARGS__": the comma goes with an empty one.
        if (right.empty() && definition.variadic &&
            static_cast<std::size_t>(index) + 1 == definition.parameters.size() &&
            out.back().is(",")) {
          out.pop_back();
          continue;
        }
      } else {
        right.push_back(next);
      }
      if (right.empty()) {
        continue;  // a placemarker: the left stays as it is
      }
      if (!paste(out.back(), right.front())) {
        return false;
      }
      out.insert(out.end(), right.begin() + 1, right.end());
      continue;
    }
    long index = parameter_index(definition, token);
    if (index >= 0) {
      const Tokens& argument = arguments[static_cast<std::size_t>(index)];
      Tokens put;
      if (pasted_after) {
        put = argument;
        if (put.empty()) {
          put.emplace_back();
          put.back().kind = Token::Kind::placemarker;
        }
      } else if (!expand(std::deque<Token>(argument.begin(), argument.end()), put)) {
        return false;
      }
      // The argument's own blank comes with it, not the parameter's (GCC).
      out.insert(out.end(), std::make_move_iterator(put.begin()),
                 std::make_move_iterator(put.end()));
      continue;
    }
    out.push_back(token);
  }
  out.erase(std::remove_if(out.begin(), out.end(),
                           [](const Token& t) { return t.kind == Token::Kind::placemarker; }),
            out.end());
  for (Token& t : out) {
    t.hidden.insert(t.hidden.end(), hidden.begin(), hidden.end());
  }
  return true;
}

bool Run::expand(std::deque<Token> input, Tokens& out) {
  while (!input.empty()) {
    Token token = std::move(input.front());
    input.pop_front();
    const Macro* definition = nullptr;
    if (token.kind != Token::Kind::identifier ||
        std::find(token.hidden.begin(), token.hidden.end(), token.text) != token.hidden.end()) {
      out.push_back(std::move(token));
      continue;
    }
    Lookup found = lookup(token.text, definition);
    if (found == Lookup::stop) {
      return false;
    }
    if (found == Lookup::none) {
      out.push_back(std::move(token));
      continue;
    }
    if (++replacements_ > k_max_replacements) {
      return fail("more than " + std::to_string(k_max_replacements) + " macro replacements");
    }
    std::vector<Tokens> arguments;
    if (definition->function_like) {
      // Not followed by '(' the name is not invoked and stays as it is.
      if (input.empty() || !input.front().is("(")) {
        out.push_back(std::move(token));
        continue;
      }
      input.pop_front();
      arguments.emplace_back();
      int depth = 0;
      bool closed = false;
      while (!input.empty()) {
        Token t = std::move(input.front());
        input.pop_front();
        if (t.is(")") && depth == 0) {
          closed = true;
          break;
        }
        depth += t.is("(") ? 1 : t.is(")") ? -1 : 0;
        bool variadic_part =
            definition->variadic && arguments.size() >= definition->parameters.size();
        if (t.is(",") && depth == 0 && !variadic_part) {
          arguments.emplace_back();
          continue;
        }
        arguments.back().push_back(std::move(t));
      }
      if (!closed) {
        return fail("the call of '" + definition->name + "' has no ')'");
      }
      if (definition->parameters.empty() && arguments.size() == 1 && arguments[0].empty()) {
        arguments.clear();
      }
      if (definition->variadic && arguments.size() + 1 == definition->parameters.size()) {
        arguments.emplace_back();  // F(a) of F(x, ...): no variadic arguments
      }
      if (arguments.size() != definition->parameters.size()) {
        return fail("'" + definition->name + "' takes " +
                    std::to_string(definition->parameters.size()) + " arguments, given " +
                    std::to_string(arguments.size()));
      }
      for (const Tokens& argument : arguments) {
        if (argument.size() == 1 && argument[0].kind == Token::Kind::identifier &&
            !defined(argument[0].text)) {
          through_undefined = true;
        }
      }
    }
    std::vector<std::string> hidden = token.hidden;
    hidden.push_back(token.text);
    Tokens body;
    if (!substitute(*definition, arguments, hidden, body)) {
      return false;
    }
    // GCC, reading a directive, keeps no blank before the first token of
    // an expansion.
    if (!body.empty()) {
      body.front().blank_before = false;
    }
    if (body.size() + input.size() + out.size() > k_max_tokens) {
      return fail("expands to more than " + std::to_string(k_max_tokens) + " tokens");
    }
    input.insert(input.begin(), std::make_move_iterator(body.begin()),
                 std::make_move_iterator(body.end()));
  }
  return true;
}

Expansion Expander::run(std::string_view text) {
  Tokens tokens = tokenize(text);
  std::vector<Choices> pending(1);
  std::size_t combinations = 1;
  while (!pending.empty()) {
    Choices choices = std::move(pending.back());
    pending.pop_back();
    Run run(*this, choices);
    Tokens out;
    if (run.expand(std::deque<Token>(tokens.begin(), tokens.end()), out)) {
      finish(out, run.through_undefined);
      continue;
    }
    if (run.needs.empty()) {
      fail(run.reason);
      continue;
    }
    const std::vector<const Macro*>& values = values_of(run.needs);
    combinations += values.size() - 1;
    if (combinations > k_max_expansions) {
      fail("more than " + std::to_string(k_max_expansions) + " combinations of values");
      break;
    }
    // Last pushed is taken first: the first value's names come first.
    for (std::size_t i = values.size(); i-- > 0;) {
      Choices fork = choices;
      fork.emplace_back(run.needs, values[i]);
      pending.push_back(std::move(fork));
    }
  }
  for (const std::string& name : result_.names) {
    auto twice =
        std::find(result_.through_undefined.begin(), result_.through_undefined.end(), name);
    if (twice != result_.through_undefined.end()) {
      result_.through_undefined.erase(twice);
    }
  }
  if (!result_.through_undefined.empty()) {
    result_.defined_nowhere = true;
  }
  return std::move(result_);
}

void Expander::finish(const Tokens& tokens, bool through_undefined) {
  if (tokens.empty()) {
    fail("expands to nothing");
    return;
  }
  const Token& first = tokens.front();
  if (first.kind == Token::Kind::literal && first.text.front() == '"' && tokens.size() == 1) {
    add_name(first.text, through_undefined);
    return;
  }
  if (first.is("<")) {
    auto close =
        std::find_if(tokens.begin() + 1, tokens.end(), [](const Token& t) { return t.is(">"); });
    if (close != tokens.end() && close + 1 == tokens.end()) {
      std::string name = "<";
      for (auto t = tokens.begin() + 1; t != close; ++t) {
        if (t->blank_before) {
          name += ' ';
        }
        name += t->text;
      }
      add_name(name + ">", through_undefined);
      return;
    }
  }
  if (first.kind == Token::Kind::identifier && is_built_in(first.text)) {
    fail("'" + first.text + "' is built into the compiler");
    return;
  }
  if (first.kind == Token::Kind::identifier && values_of(first.text).empty()) {
    result_.defined_nowhere = true;
    return;
  }
  fail("expands to '" + spell(tokens, 60) + "', which is no header name");
}

}  // namespace

Expansion expand_include(std::string_view tokens, const DefinitionTable& definitions) {
  return Expander(definitions).run(tokens);
}

}  // namespace fernwright::scan
