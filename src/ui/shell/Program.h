#pragma once

namespace DorvexMobile {

// The program: start-up, the message loop and the exit code.
int RunProgram(int argc, char** argv);

}  // namespace DorvexMobile
