#pragma once
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

/// Runs the program with the process arguments and returns its exit status: documents named on the command line
/// open in windows of their own; without any, the startup window (or a new document) appears. When the program
/// already runs for the user on this display, the documents go to it instead and this start ends at once (0).
int VLApplicationMain(int argc, char** argv);

/// The document paths among the program's arguments (after Qt took its own): every argument except the program
/// name and the settings given as "-Key value" pairs ("-Log..." and "-YKLogger..." switches stand alone); after
/// "--" every argument is a path.
/// The arguments are the system's bytes, as the process got them: a path is any bytes but NUL, not only UTF-8 text (a
/// folder named `$'\xff\xfe'`), and goes through unchanged.
std::vector<std::filesystem::path> VLDocumentPathsFromArguments(const std::vector<std::string>& arguments);
/// The same for arguments as text (each turned into the system's bytes for file names).
std::vector<std::filesystem::path> VLDocumentPathsFromArguments(const QStringList& arguments);
