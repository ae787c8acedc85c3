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

# lumivant_unity_build_only_with_company(<dir>): a target of one source file gains nothing from a
# unity batch, which only makes its file an included one (and GCC then judges it as a header), so
# the targets of <dir> and the folders below it with fewer than two C++ sources compile file by file.
function(lumivant_unity_build_only_with_company dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.(cpp|cxx|cc)$")
        list(LENGTH sources count)
        if(count LESS 2)
            set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        lumivant_unity_build_only_with_company("${subdir}")
    endforeach()
endfunction()
