#pragma once

/// Registers the archivable classes of the morph engine (textures, the morpher) and those of the base library
/// they hold, as YKBaseRegisterArchivedClasses does for the base library. Safe to call again.
void PMRegisterArchivedClasses();
