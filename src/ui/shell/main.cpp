#include "shell/Program.h"

int main(int argc, char** argv) { return DorvexMobile::RunProgram(argc, argv); }
