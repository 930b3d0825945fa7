/*
 * Fills the window controller's `windowActions` table with four entries, each holding what to
 * perform and, for three of them, a test for being enabled. The entries keep no sheet or panel
 * themselves: they look among the window's direct children on each use, so Qt's parent-child tree
 * is the state they share.
 */
#include "VLRenderCommands.h"

#include "VLApplicationController.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLRenderSheet.h"
#include "VLStillPanel.h"

#include <QMainWindow>
#include <QPointer>

namespace {

VLRenderSheet& renderSheetOf(VLDocumentWindowController& controller) {
    QMainWindow* window = controller.window();
    if (auto* sheet = window->findChild<VLRenderSheet*>(QString(), Qt::FindDirectChildrenOnly))
        return *sheet;
    // The window as parent owns the sheet and lets the next `findChild` return it, so this set-up
    // runs once per sheet.
    auto* sheet = new VLRenderSheet(*controller.document(), window);
    sheet->setPrompts(&controller.prompts());
    // Replaces the desktop opener set by the sheet's constructor; a false answer makes the sheet
    // say that nothing could show the movie.
    sheet->openOutput = [](const QUrl& url) { return VLApplicationController::sharedController().openUrl(url); };
    return *sheet;
}

// Null when no panel was made yet, so that testing whether "print:" is enabled creates none.
VLStillPanel* existingStillPanel(const VLDocumentWindowController& controller) {
    return controller.window()->findChild<VLStillPanel*>(QString(), Qt::FindDirectChildrenOnly);
}

VLStillPanel& stillPanelOf(VLDocumentWindowController& controller) {
    if (VLStillPanel* panel = existingStillPanel(controller))
        return *panel;
    return *new VLStillPanel(controller.window());
}

} // namespace

void VLInstallRenderCommands(VLDocumentWindowController& controller) {
    // Turns null when the controller is destroyed, so an action kept longer does nothing.
    QPointer<VLDocumentWindowController> owner(&controller);
    const auto idle = [owner] { return owner && !owner->document()->isRendering(); };
    const auto command = [owner](void (*perform)(VLDocumentWindowController&)) {
        return [owner, perform] {
            if (owner)
                perform(*owner);
        };
    };
    VLWindowAction render;
    render.perform = command([](VLDocumentWindowController& window) {
        VLRenderSheet& sheet = renderSheetOf(window);
        // A reused sheet still shows the last export's count and frame, so it is refreshed before
        // opening.
        sheet.refreshRenderSheet();
        sheet.open();
    });
    render.isEnabled = idle;
    controller.windowActions["render:"] = render;

    VLWindowAction computePreview;
    computePreview.perform = command(
        [](VLDocumentWindowController& window) { stillPanelOf(window).computePreview(*window.document()); });
    computePreview.isEnabled = idle;
    controller.windowActions["computePreview:"] = computePreview;

    VLWindowAction showRenderedImage;
    showRenderedImage.perform =
        command([](VLDocumentWindowController& window) { stillPanelOf(window).showRenderedImage(); });
    controller.windowActions["showRenderedImage:"] = showRenderedImage;

    VLWindowAction print;
    print.perform = command([](VLDocumentWindowController& window) { stillPanelOf(window).print(); });
    // Printing needs a still to print.
    print.isEnabled = [owner] {
        const VLStillPanel* panel = owner ? existingStillPanel(*owner) : nullptr;
        return panel && panel->hasStill();
    };
    controller.windowActions["print:"] = print;
}
