include("cmake/fernwright-helpers.cmake")
_fernwright_pattern_expression("[[:word:]]" e n d)
