# The include rule of the layers, on the source tree, and on a small tree with each kind of fault.
find_program(OMBREL_PYTHON NAMES python3 REQUIRED)
add_test(NAME Layers.IncludesRunDownward
         COMMAND ${OMBREL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/layers/include_rule.py ${CMAKE_SOURCE_DIR})
add_test(NAME Layers.CheckerRefusesEachFault
         COMMAND ${OMBREL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/layers/include_rule.py --self-test)
