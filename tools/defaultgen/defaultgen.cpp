// Build tool: writes the default profile blobs into the folder given as its argument.
#include <cstdio>
#include <string>

#include "tools/defaultgen/default_blobs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!tavrix::WriteDefaultBlobs(argv[1], &error)) {
        std::fprintf(stderr, "defaultgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
