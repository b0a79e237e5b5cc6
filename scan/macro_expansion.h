#pragma once

// What a macro include (#include CONFIG_FILE, #include STR(NAME)) names:
// its tokens expanded through every definition read, as the preprocessor
// expands them. Pure: tokens and definitions in, header names out.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "include_lines.h"

namespace fernwright::scan {

struct Expansion {
  // Each header name the tokens can expand to, as "\"a/b.h\"" or "<a/b.h>",
  // each once, in a stable order.
  std::vector<std::string> names;
  // Header names that came only of a function-like macro applied to an
  // argument that is one name no definition defines (STR(OPENSBI_TYPES)
  // gives "OPENSBI_TYPES"): the include compiles only where it is never
  // reached, unless a file of that name is there (#define F(x) <x.h> and
  // #include F(uart) are meant so). Not in `names`.
  std::vector<std::string> through_undefined;
  // In some combination the first token left is a name that no definition
  // defines (the tokens' own first, or one a value begins with), or a
  // function-like macro was applied to one: it compiles only where the
  // #include is never reached. A name no definition defines elsewhere
  // stays as it is (<FOO/x.h> is a header name).
  bool defined_nowhere = false;
  // Some value could not be followed (more than k_max_expansions
  // combinations, a paste that gives no single token, a call whose ')' is
  // missing or with the wrong number of arguments, __VA_OPT__, a built-in
  // macro such as __FILE__, anything that is not a header name in the end,
  // such as "a.h" followed by more tokens): `reason` says what, for a
  // message, of the first met. The names found are kept.
  bool unfollowable = false;
  std::string reason;
};

// At most this many combinations of values are followed for one include.
constexpr std::size_t k_max_expansions = 64;

// What the tokens of a macro include (IncludeLine::Form::macro) can expand
// to through `definitions`, taking every distinct definition of each name
// in turn (one name keeps one value within a combination, as it has one
// within a compile). As the preprocessor does: object-like and
// function-like macros are replaced and the result rescanned with the
// tokens after it (so a function-like name a value ends with takes its
// arguments from what follows); each argument is expanded before it is
// put in, but not where '#' makes a string of it or '##' pastes it;
// variadic macros take __VA_ARGS__ (and GCC's ", ## __VA_ARGS__" drops
// the comma before an empty one); a token that came from a macro's own
// expansion is not expanded by it again. In the end one "..." string
// literal or a '<' ... '>' sequence must be left, whose tokens are joined
// as GCC joins them: one space where a blank stood before a token, none
// before the first token of a macro's expansion ("< P/x.h>" with P "stm32"
// gives <stm32/x.h>; Clang would keep that space). A function-like macro
// not followed by '(' stays as it is.
Expansion expand_include(std::string_view tokens, const DefinitionTable& definitions);

}  // namespace fernwright::scan
