#include "VLApplicationMain.h"
#include "VLModelArchivedClasses.h"
#include "YKDebug.h"

int main(int argc, char** argv) {
    YKDebugInitialize(argc, argv);
    VLModelRegisterArchivedClasses();
    return VLApplicationMain(argc, argv);
}
