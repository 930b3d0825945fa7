#pragma once

class QMenuBar;
class VLApplicationController;
class VLDocumentController;
class VLDocumentWindowController;

/// Builds the menu bar of one document window: File, Edit (with Preferences), View, Morph and Help (with the user
/// guide and the examples), with the desktop's standard shortcuts. Commands on the document go to that window's
/// document; commands of the window itself (toggles, `maximizeImagePane:`, clipboard) go to the controller's
/// `windowActions` and stay disabled while nobody registered them. Undo and Redo carry the name of the step
/// they would undo or redo. Item states are brought up to date each time a menu opens. Every title has an access
/// letter (Alt with the menu's letter, then the entry's), from the string table or, for documents and examples,
/// given when the menu is filled.
QMenuBar* VLInstallMainMenu(VLDocumentWindowController& window, VLDocumentController& documents,
                            VLApplicationController& application);

/// Wires the application controller and the document controller together as the program runs them: every new
/// document window gets its menu bar, closing the last one quits, and every window is shown inside its screen.
void VLConnectApplicationShell(VLApplicationController& application, VLDocumentController& documents);
