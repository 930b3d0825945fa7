#pragma once

/// Registers every archivable class of the document model, and those of the channels, the engine and the base
/// library it holds, with NSClassRegistry. Called at start-up and by anything that reads documents without
/// it (tools, tests): a static library leaves out object files nothing refers to, so registrations made by
/// static initialisers there could silently be missing. Safe to call again.
void VLModelRegisterArchivedClasses();
