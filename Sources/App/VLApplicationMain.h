#pragma once
#include <memory>

class QMainWindow;

/// Runs the application's main loop with the process arguments and returns its exit status.
int VLApplicationMain(int argc, char** argv);

/// The window shown until a document window exists: empty, titled by the bundle name.
std::unique_ptr<QMainWindow> VLCreateEmptyMainWindow();
