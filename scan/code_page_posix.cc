#include "code_page.h"

namespace fernwright::scan {

bool utf8_from_code_page(unsigned /*code_page*/, std::string_view /*bytes*/,
                         std::string& /*utf8*/) {
  return false;
}

}  // namespace fernwright::scan
