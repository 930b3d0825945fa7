#pragma once

class VLApplicationController;

/// Tells the user, once in a run of the program, when a setting cannot be kept (a read-only home or settings folder,
/// a full disk): the change then lasts only until the program quits, and unticking "Show this window when Velora
/// starts", say, would otherwise be lost without a word. The sentence comes over the window the user works in,
/// without waiting for an answer, as soon as the event loop runs.
void VLTellWhenSettingsCannotBeKept(VLApplicationController& application);
