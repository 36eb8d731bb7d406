# The README walked as a newcomer would (tests/readme/walk.sh): a fresh clone of HEAD, its install
# lines into a temporary prefix, the own-token recipe and the first trace, as the user nobody.
# The walk builds its own clone with the README's lines, whatever this build's flags, so it runs
# in the plain build only.
if(OMBREL_M32 OR OMBREL_SANITIZE)
  return()
endif()
# 77: not root (it cannot become another user), or SoftHSM2, OpenSC or git missing.
ombrel_test(readme.walk COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/walk.sh ${CMAKE_SOURCE_DIR}
            LABELS readme PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
