# expect(<row> <got> <wanted>): for the cmake -P tables, lists compared
# element by element; a difference is an error that names the row and shows
# both, one element a line.
function(expect row got wanted)
  if(NOT "${got}" STREQUAL "${wanted}")
    string(REPLACE ";" "\n      " got_shown "${got}")
    string(REPLACE ";" "\n      " wanted_shown "${wanted}")
    message(SEND_ERROR "${row}:\n    got\n      ${got_shown}\n    wanted\n      ${wanted_shown}")
  endif()
endfunction()
