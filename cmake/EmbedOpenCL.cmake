# lumivant_embed_opencl(<target> SOURCE <program file> SYMBOL <symbol>)
# Runs the C preprocessor over an OpenCL program file at build time (line markers kept, paths
# relative to the repository root) and links the resulting text into <target> as the exported
# symbols <symbol> (the bytes) and <symbol>_len (a 32-bit length). The program is made a second
# time with LUMIVANT_TEXTURE_BUFFERS defined (textures as buffers, gpu/kernels/texture.h) as
# <symbol>_texture_buffers. No kernel file is read at run time. A named source is found by dlsym,
# so executables holding one need ENABLE_EXPORTS.
set(LUMIVANT_EMBED_OPENCL_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedOpenCLScript.cmake")

function(lumivant_embed_opencl target)
    cmake_parse_arguments(E "" "SOURCE;SYMBOL" "" ${ARGN})
    get_filename_component(source "${E_SOURCE}" ABSOLUTE)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/embedded_opencl")
    foreach(variant "" "_texture_buffers")
        set(symbol "${E_SYMBOL}${variant}")
        set(define "")
        if(variant)
            set(define "LUMIVANT_TEXTURE_BUFFERS")
        endif()
        set(text "${dir}/${symbol}.cl")
        set(cpp "${dir}/${symbol}.cpp")
        set(depfile "${dir}/${symbol}.d")
        add_custom_command(
            OUTPUT "${cpp}" "${text}"
            COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_C_COMPILER} -DSOURCE_ROOT=${PROJECT_SOURCE_DIR}
                    -DINPUT=${source} -DTEXT=${text} -DCPP=${cpp} -DSYMBOL=${symbol} -DDEPFILE=${depfile}
                    -DDEFINE=${define} -P "${LUMIVANT_EMBED_OPENCL_SCRIPT}"
            DEPENDS "${source}" "${LUMIVANT_EMBED_OPENCL_SCRIPT}"
            DEPFILE "${depfile}"
            COMMENT "Embedding OpenCL program ${E_SOURCE} as ${symbol}"
            VERBATIM)
        target_sources(${target} PRIVATE "${cpp}")
    endforeach()
endfunction()
