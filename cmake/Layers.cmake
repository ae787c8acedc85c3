# The library stack of cmake/Layers.txt, read once: each library's floor, and a link command that
# refuses a link to a library of the same or a higher floor, so the library graph has no cycle.
# scripts/check-layers reads the same table for every #include.

set(LUMIVANT_LAYERS_TABLE "${CMAKE_CURRENT_LIST_DIR}/Layers.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${LUMIVANT_LAYERS_TABLE}")
file(STRINGS "${LUMIVANT_LAYERS_TABLE}" _lumivant_layer_rows REGEX "^lumivant_[a-z_]+ +[0-9]+")
foreach(_row IN LISTS _lumivant_layer_rows)
    string(REGEX MATCH "^(lumivant_[a-z_]+) +([0-9]+)" _ "${_row}")
    set_property(GLOBAL PROPERTY LUMIVANT_FLOOR_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()

# The floor of a library of the table; empty for any other target.
function(lumivant_floor_of library out)
    get_property(floor GLOBAL PROPERTY LUMIVANT_FLOOR_${library})
    set(${out} "${floor}" PARENT_SCOPE)
endfunction()

# lumivant_link(<library> [PUBLIC|PRIVATE|INTERFACE] <items>...): target_link_libraries for the
# libraries of the stack. Items of the table must stand on a lower floor than <library>.
function(lumivant_link library)
    lumivant_floor_of(${library} own)
    if(own STREQUAL "")
        message(FATAL_ERROR "${library} has no floor in cmake/Layers.txt")
    endif()
    foreach(item IN LISTS ARGN)
        lumivant_floor_of("${item}" theirs)
        if(NOT theirs STREQUAL "" AND NOT theirs LESS own)
            message(FATAL_ERROR "${library} (floor ${own}) may not link ${item} (floor ${theirs}): "
                                "a library links only lower floors (cmake/Layers.txt)")
        endif()
    endforeach()
    target_link_libraries(${library} ${ARGN})
endfunction()
