#include "VLApplicationMain.h"
#include "VLModelArchivedClasses.h"
#include "VLProcessHeap.h"
#include "YKDebug.h"

int main(int argc, char** argv) {
    VLKeepFreedHeapForReuse();
    YKDebugInitialize(argc, argv);
    VLModelRegisterArchivedClasses();
    return VLApplicationMain(argc, argv);
}
