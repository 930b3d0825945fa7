#include "VLApplicationMain.h"
#include "YKDebug.h"

int main(int argc, char** argv) {
    YKDebugInitialize(argc, argv);
    return VLApplicationMain(argc, argv);
}
