#pragma once

// The two texts the helper's program shares with its CMake module: the
// request, which the module writes into the build tree, and the answer, a
// CMake script the module include()s. Pure: strings in, strings out.
//
// The request is lines of "<key> <value>"; a value keeps any byte but the
// line end, written "\n" ("\r" for a carriage return, "\\" for a
// backslash), so that a pattern or a path needs no other quoting.
//
// The answer holds every text that came from the tree (names, paths,
// messages that quote them) in bracket arguments, which CMake takes as they
// stand: no variable reference, escape or generator expression in them is
// ever evaluated, and no bracket level in them can end them early. Writing
// it once, as a script, costs the configure one include() instead of string
// operations over tens of thousands of paths.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fernwright::scan {

using RequestLines = std::vector<std::pair<std::string, std::string>>;

// The lines of a request, each value unescaped. Returns false, with
// `error`, for a line without a key or with an escape that is none of the
// three.
bool parse_request(std::string_view text, RequestLines& lines, std::string& error);

// `value` escaped for a request line.
std::string request_value(std::string_view value);

// Appends `value` to `out` as one bracket argument: a level of '=' that no
// "]=...=]" in it ends, and a line break after the opening, which CMake
// drops, so that a value that begins with one keeps it.
void append_bracket(std::string& out, std::string_view value);

// Appends "list(APPEND <variable> ...)" that appends `items`, or nothing
// when there are none: runs of them joined with ';', each run one bracket
// argument, which gives the variable the same value as an argument an item
// would. Items must be what a list holds (see cmake_list_cannot_hold in
// block.h) to stay items after it. (list(APPEND) reads no keyword, so an item named PARENT_SCOPE or
// CACHE stays an item.)
void append_list(std::string& out, std::string_view variable,
                 const std::vector<std::string>& items);

// Appends texts that may hold anything, ';' too, each to a variable of its
// own: "set(<prefix>_count <n>)" and "string(CONCAT <prefix>_<i> ...)" for
// i from 1 to n, so that no list splits them.
void append_texts(std::string& out, std::string_view prefix, const std::vector<std::string>& texts);

}  // namespace fernwright::scan
