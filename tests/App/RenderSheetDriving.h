#pragma once
// File > Render… as a user drives it in the window tests: the sheet set for PNG images of a part of the document,
// and an export run to its end.
#include "MenuTestSupport.h"
#include "ShellTestSupport.h"
#include "VLRenderSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

/// The render sheet as File > Render… opens it; nullptr when it does not open.
inline VLRenderSheet* openRenderSheet(VLDocumentWindowController& controller) {
    if (!chooseMenuItem(controller, "menu_file", "menu_render"))
        return nullptr;
    auto* sheet = controller.window()->findChild<VLRenderSheet*>();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

/// The render sheet as File > Render… opens it, set for PNG images of the frames from `from` to `to` seconds into
/// the folder `into` (made when missing; the sheet's folder question is answered through `prompts`). nullptr when
/// it does not open.
inline VLRenderSheet* openRenderSheetForImages(VLDocumentWindowController& controller, FakePrompts& prompts,
                                               const std::filesystem::path& into, double from, double to) {
    VLRenderSheet* sheet = openRenderSheet(controller);
    if (!sheet)
        return nullptr;
    sheet->outputFormatPopUp()->setCurrentIndex(sheet->outputFormatPopUp()->findData(qint64(3)));
    sheet->imageFormatPopUp()->setCurrentIndex(1);
    sheet->partialCheckBox()->setChecked(true);
    sheet->fromField()->setValue(from);
    sheet->toField()->setValue(to);
    std::filesystem::create_directories(into);
    prompts.folderAnswer = into;
    QTest::mouseClick(sheet->browseButton(), Qt::LeftButton);
    return sheet;
}

/// Starts the export with the sheet's Render button and waits for its end; `eachFrame` runs on this thread after
/// each frame, while the export goes on. Answers whether it started and ended.
inline bool renderAndWait(VLRenderSheet& sheet, std::function<void(int position)> eachFrame = {}) {
    const QMetaObject::Connection frames =
        QObject::connect(&sheet, &VLRenderSheet::frameRendered, &sheet, [&sheet, eachFrame](int position, int) {
            if (eachFrame)
                QTimer::singleShot(0, &sheet, [eachFrame, position] { eachFrame(position); });
        });
    QSignalSpy finished(&sheet, &VLRenderSheet::renderFinished);
    QTest::mouseClick(sheet.renderButton(), Qt::LeftButton);
    const bool ended = sheet.isRendering() && finished.wait(120000);
    QObject::disconnect(frames);
    return ended;
}
