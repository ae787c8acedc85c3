# Build-time step of lumivant_embed_opencl: preprocess, make the line markers repository-relative
# (the text, and so its hash and the program cache key, must not depend on the checkout folder),
# and write the assembler that embeds the text. Files are rewritten only when they change.
get_filename_component(dir "${TEXT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(
    COMMAND "${COMPILER}" -E -x c -undef -nostdinc -I "${SOURCE_ROOT}" -MD -MF "${DEPFILE}" -MT "${CPP}"
            -o "${TEXT}.raw" "${INPUT}"
    RESULT_VARIABLE rc
    ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Preprocessing ${INPUT} failed:\n${errors}")
endif()
file(READ "${TEXT}.raw" content)
string(REPLACE "\"${SOURCE_ROOT}/" "\"" content "${content}")
file(REMOVE "${TEXT}.raw")

set(old "")
if(EXISTS "${TEXT}")
    file(READ "${TEXT}" old)
endif()
if(NOT old STREQUAL content)
    file(WRITE "${TEXT}" "${content}")
endif()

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
set(old "")
if(EXISTS "${CPP}")
    file(READ "${CPP}" old)
endif()
if(NOT old STREQUAL cpp_text)
    file(WRITE "${CPP}" "${cpp_text}")
endif()
