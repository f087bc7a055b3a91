#include <string>
#include <vector>

#include "cli/Command.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return dvx::cli::RunDorvex(arguments, dvx::cli::Terminal::Standard());
}
