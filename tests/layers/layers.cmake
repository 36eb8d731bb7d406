# The include rule of the layers, on the source tree, and on a small tree with each kind of fault.
find_program(OMBREL_PYTHON NAMES python3 REQUIRED)
ombrel_test(Layers.IncludesRunDownward
            COMMAND ${OMBREL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/include_rule.py ${CMAKE_SOURCE_DIR})
ombrel_test(Layers.CheckerRefusesEachFault
            COMMAND ${OMBREL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/include_rule.py --self-test)
