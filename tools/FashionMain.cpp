// parcept-fashion: writes pictures of an idx data set (Fashion-MNIST's, for one) as grey BMP
// files with their list, for the window and parcept-eval to open.

#include "IdxPictures.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: parcept-fashion COUNT PICTURES.idx LABELS.idx FOLDER\n"
                 "Writes the first COUNT pictures of PICTURES.idx (unpacked) into FOLDER as 8-bit grey BMP\n"
                 "files named by their number and label, and their list as FOLDER/file_list.lst.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Any count of arguments other than four prints the usage and exits with status 2.
    if (argc != 5) return Usage();
    char* end = nullptr;
    const unsigned long long count = std::strtoull(argv[1], &end, 10);
    // Rejects an empty argument, trailing characters such as "12x", zero and anything above
    // 100001; a leading minus sign makes strtoull wrap to a huge value, which the upper bound also
    // rejects.
    if (*argv[1] == '\0' || *end != '\0' || count == 0 || count > 100001) {
        std::fprintf(stderr, "parcept-fashion: COUNT must be a whole number from 1 to 100001, not '%s'\n", argv[1]);
        return 2;
    }
    std::ifstream images(argv[2], std::ios::binary);
    std::ifstream labels(argv[3], std::ios::binary);
    // Both streams are checked before anything is read, so the message names the file that failed
    // to open.
    for (const auto& [stream, path] : {std::pair{&images, argv[2]}, std::pair{&labels, argv[3]}}) {
        if (!*stream) {
            std::fprintf(stderr, "parcept-fashion: Cannot open file %s\n", path);
            return 1;
        }
    }
    try {
        // The labels stream is always passed, so every file name carries its label; any
        // std::exception from reading or writing ends the program with status 1.
        const size_t written = WriteIdxPictures(images, &labels, argv[4], static_cast<size_t>(count)).size();
        std::printf("%zu pictures and file_list.lst written to %s\n", written, argv[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "parcept-fashion: %s\n", e.what());
        return 1;
    }
    return 0;
}
