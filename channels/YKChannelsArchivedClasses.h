#pragma once

/// Registers every archivable class of the channels (with their sequential-archive versions) and those of the
/// base library they hold, as YKBaseRegisterArchivedClasses does for the base library. Safe to call again.
void YKChannelsRegisterArchivedClasses();
