# Helpers shared by the subsystem folders.

# lumivant_add_library(<name> <sources...>): a subsystem's static library, with the repository
# root on its include path so headers are included as "gpu/Error.h", "app/Log.h", ...
# Every library stands on a floor of cmake/Layers.txt.
function(lumivant_add_library name)
    lumivant_floor_of(${name} floor)
    if(floor STREQUAL "")
        message(FATAL_ERROR "${name} has no floor in cmake/Layers.txt")
    endif()
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
endfunction()
