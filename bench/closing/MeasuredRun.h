#pragma once
// One program of the closing table as a child process, measured whole: CPU time, wall time, the
// moment its first output arrived, its resident peak and the disk it took.
#include <filesystem>
#include <string>
#include <vector>

namespace closing {

struct Measure {
    int status = -1;
    double wall = 0, cpu = 0;                // whole process
    double reportWall = -1, reportCpu = -1;  // when the first byte reached standard output
    double peakMB = 0;                       // the program's own resident peak (VmHWM)
    double peakDiskMB = 0;                   // under the watched folder, open deleted files included
};

// This process (and the threads it starts later) on the second processor, the programs it runs
// on the first; nothing when there is only one.
void PinProcessors();
bool Pinned();

// Runs args (a program on the PATH or a path) with standard output into a pipe, drained here,
// and standard error to /dev/null; watches the disk use of watched, when given, while it runs.
Measure Run(const std::vector<std::string>& args, const std::filesystem::path& watched = {});

}  // namespace closing
