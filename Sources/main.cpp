#include "VLApplicationMain.h"
#include "VLModelArchivedClasses.h"
#include "VLProcessHeap.h"
#include "YKDebug.h"

#include <csignal>

int main(int argc, char** argv) {
    // A file grown past the system's size limit is a write that fails (EFBIG), which the save or the export
    // reports and cleans up after, not a signal that ends the program with its files half written.
    std::signal(SIGXFSZ, SIG_IGN);
    VLKeepFreedHeapForReuse();
    YKDebugInitialize(argc, argv);
    VLModelRegisterArchivedClasses();
    return VLApplicationMain(argc, argv);
}
