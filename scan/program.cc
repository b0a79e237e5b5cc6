#include "program.h"

#include "commands.h"

namespace fernwright::scan {

bool run_program(const std::vector<std::string>& arguments, Error& error) {
  if (arguments.size() == 3 && arguments[0] == "walk") {
    return run_walk(arguments[1], arguments[2], error);
  }
  if (arguments.size() == 3 && arguments[0] == "check") {
    return run_check(arguments[1], arguments[2], error);
  }
  if (arguments.size() == 3 && arguments[0] == "includes") {
    return run_includes(arguments[1], arguments[2], error);
  }
  error = Error{
      "usage: fernwright-scan walk <request> <answer> | check <request> <answer> | includes "
      "<follow state> <stamp>"};
  return false;
}

}  // namespace fernwright::scan
