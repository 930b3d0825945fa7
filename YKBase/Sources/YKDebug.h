#pragma once

/// Sets up logging for the process from its arguments and environment. Call once, first thing in main.
void YKDebugInitialize(int argc, char** argv);
