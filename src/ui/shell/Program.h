#pragma once

namespace dvx {
class Host;
}

namespace DorvexMobile {

class MainWindow;

// The window's first filling: the login data the last synchronisation stored, then the list,
// whose views of the staff member's own tickets read the staff id from them.
void FillFirstTime(MainWindow& window, dvx::Host& host);

// The program: start-up, the message loop and the exit code.
int RunProgram(int argc, char** argv);

}  // namespace DorvexMobile
