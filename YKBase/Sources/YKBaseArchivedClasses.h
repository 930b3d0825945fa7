#pragma once

/// Registers every archivable class of the base library (times, ranges, timebases, timed booleans,
/// resources, file aliases) with NSClassRegistry. Called at start-up, and by anything that reads archives
/// without the program's start-up (tools, tests): a static library leaves out object files nothing refers
/// to, so registrations made by static initialisers there could silently be missing. Safe to call again.
void YKBaseRegisterArchivedClasses();
