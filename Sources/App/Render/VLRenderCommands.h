#pragma once

class VLDocumentWindowController;

/// Gives a document window its export and still commands: "render:" opens the render sheet, "computePreview:"
/// renders the still of the current time into the still panel, "showRenderedImage:" brings that panel up and
/// "print:" prints its still. The sheet and the panel belong to the window and are made on first use.
void VLInstallRenderCommands(VLDocumentWindowController& controller);
