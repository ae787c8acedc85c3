// Writes the effect profile index files into the folder given as the only argument.
#include "EffectLooks.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <profiles folder>\n", argv[0]);
        return 2;
    }
    try {
        lumivant::tools::writeEffectIndexFiles(argv[1]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
