// The plain import as a program of its own, so that it can be timed as a whole process beside
// `dorvex sync`: plain_import ANSWER DATABASE [INDEX]. ANSWER holds a framed answer exactly as
// the server sent it; DATABASE (and INDEX, when given) are written afresh.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "PlainImport.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: plain_import ANSWER DATABASE [INDEX]\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        const std::vector<unsigned char> framed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in && !in.eof()) throw std::runtime_error("the answer cannot be read");
        const plain::Phases phases = plain::Import(framed.data(), framed.size(), argv[2], argc == 4 ? argv[3] : "");
        std::printf("%ld rows; inflate %.3f s, rows %.3f s, commit %.3f s, index %.3f s\n", phases.rowsWritten,
                    phases.inflate, phases.rows, phases.commit, phases.index);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plain_import: %s\n", e.what());
        return 1;
    }
    return 0;
}
