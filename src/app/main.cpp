// Program entry: reads no command-line arguments of its own, except the crash
// report helper's mode, which a crashing copy of the program starts.
#include "app/uProgram.h"
#include "crash/CrashHandler.h"

int main(int argc, char** argv) {
    if (IsCrashHelperCall(argc, argv))
        return RunCrashHelper(argc, argv);
    InstallCrashLog();
    InstallCrashHandler();
    return RunProgram(argc, argv);
}
