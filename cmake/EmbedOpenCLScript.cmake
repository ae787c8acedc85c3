# Build-time step of lumivant_embed_opencl: preprocess (with DEFINE, when given), make the line markers repository-relative
# (the text, and so its hash and the program cache key, must not depend on the checkout folder),
# and write the assembler that embeds the text. Files are rewritten only when they change.
# An unchanged file keeps its time stamp, so nothing that depends on it is rebuilt.
function(write_if_changed path text)
    set(old "")
    if(EXISTS "${path}")
        file(READ "${path}" old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE "${path}" "${text}")
    endif()
endfunction()

get_filename_component(dir "${TEXT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
set(defines "")
if(DEFINE)
    set(defines "-D${DEFINE}")
endif()
execute_process(
    COMMAND "${COMPILER}" -E -x c -undef -nostdinc ${defines} -I "${SOURCE_ROOT}" -MD -MF "${DEPFILE}" -MT "${CPP}"
            -o "${TEXT}.raw" "${INPUT}"
    RESULT_VARIABLE rc
    ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Preprocessing ${INPUT} failed:\n${errors}")
endif()
file(READ "${TEXT}.raw" content)
string(REPLACE "\"${SOURCE_ROOT}/" "\"" content "${content}")
file(REMOVE "${TEXT}.raw")

write_if_changed("${TEXT}" "${content}")

file(SHA256 "${TEXT}" digest)
set(cpp_text "// Generated: embeds the preprocessed OpenCL program ${INPUT}.
// Content sha256 ${digest}: a changed text changes this file, so no compiler cache reuses old bytes.
__asm__(
    \"  .section .rodata.${SYMBOL},\\\"a\\\",@progbits\\n\"
    \"  .globl ${SYMBOL}\\n\"
    \"  .type ${SYMBOL}, @object\\n\"
    \"${SYMBOL}:\\n\"
    \"  .incbin \\\"${TEXT}\\\"\\n\"
    \".L${SYMBOL}_end:\\n\"
    \"  .size ${SYMBOL}, .L${SYMBOL}_end - ${SYMBOL}\\n\"
    \"  .balign 4\\n\"
    \"  .globl ${SYMBOL}_len\\n\"
    \"  .type ${SYMBOL}_len, @object\\n\"
    \"${SYMBOL}_len:\\n\"
    \"  .long .L${SYMBOL}_end - ${SYMBOL}\\n\"
    \"  .size ${SYMBOL}_len, 4\\n\"
    \"  .previous\\n\");
")
write_if_changed("${CPP}" "${cpp_text}")
