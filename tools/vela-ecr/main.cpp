// vela-ecr: the cash register's side of the terminal link on the command
// line, built on the library's public C interface.
#include "Commands.h"
#include "Options.h"
#include "velaecr.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace velaecr_cli;
    Options options;
    int status = parseOptions(argc, argv, options);
    if (status == kShowVersion) {
        char version[257] = {0};
        VELALib_InitializeVELA();
        VELALib_LibraryVersion(version);
        VELALib_UninitializeVELA();
        std::printf("vela-ecr (velaecr) %s\n", version);
        return kExitOk;
    }
    if (status != kGoOn)
        return status;
    return runCommand(options);
}
