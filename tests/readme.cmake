# The README walked as a newcomer would (tests/readme/walk.sh): a fresh clone of HEAD, its install
# lines into a temporary prefix, the own-token recipe and the first trace, as the user nobody.
# The walk builds its own clone with the README's lines, whatever this build's flags, so it runs
# in the plain build only.
if(OMBREL_M32 OR OMBREL_SANITIZE)
  return()
endif()
add_test(NAME readme.walk COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/readme/walk.sh ${CMAKE_SOURCE_DIR})
# 77: not root (it cannot become another user), or SoftHSM2, OpenSC or git missing.
set_tests_properties(readme.walk PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 LABELS readme)
