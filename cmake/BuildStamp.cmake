# Writes the executable's build stamp ("Wed 02/25/2026  7:04:09.57": weekday, month/day/year,
# the hour padded with a blank, minutes, seconds, hundredths) into OUTPUT.
# Run with: cmake -DOUTPUT=<file> -P BuildStamp.cmake
execute_process(COMMAND date "+%a %m/%d/%Y %k:%M:%S.%2N"
                OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE)
if(stamp STREQUAL "")
    string(TIMESTAMP stamp "%a %m/%d/%Y %H:%M:%S.00")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time by cmake/BuildStamp.cmake.
#include \"app/BuildStamp.h\"

const char* lumivant::executableBuildStamp() { return \"${stamp}\"; }
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
