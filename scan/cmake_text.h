#pragma once

// CMake's own text as the program reads and writes it: its lists, and the
// answers' bracket arguments (protocol.h says what the answers hold). Pure:
// strings in, strings out.
//
// An answer holds every text that came from the tree (names, paths,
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

// Appends the items of the CMake list `list` to `items`, split as
// foreach(IN LISTS) splits it: at each ';' outside '[' and ']' (CMake counts
// them, below zero too), "\\;" a ';' of an item, empty items kept; an empty
// list has none.
void append_cmake_list(std::string_view list, std::vector<std::string>& items);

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
