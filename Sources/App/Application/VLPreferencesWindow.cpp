/*
 * Builds a form whose controls each write a change straight to the application controller or to
 * the user defaults, with no pending state in between. refresh() is the opposite path: it reads
 * the stored values back into the controls with their signals blocked. It runs at the end of
 * construction, after a render folder is chosen and whenever the drawing content notification
 * arrives.
 */
#include "VLPreferencesWindow.h"

#include "NSColor.h"
#include "NSUserDefaults.h"
#include "VLApplicationController.h"
#include "VLDocument.h"
#include "VLInterfaceText.h"
#include "YKColorWell.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include <memory>

VLPreferencesWindow::VLPreferencesWindow(VLApplicationController& application, QWidget* parent)
    : QWidget(parent, Qt::Window), application_(application) {
    setWindowTitle(VLLocalizedText("preferences_title"));
    auto* form = new QFormLayout(this);

    // Makes either well; the flag picks the setter its colour goes to. It is captured by value
    // because the connection outlives this call.
    auto colorWell = [this](bool selected) {
        auto* well = new YKColorWell(this);
        well->setDialogTitle(VLLocalizedText("preferences_curve_color"));
        connect(well, &YKColorWell::colorChanged, this, [this, selected](const QColor& chosen) {
            const auto color = YKNSColorFromQColor(chosen);
            if (selected)
                application_.setSelectedCurveColor(color);
            else
                application_.setNormalCurveColor(color);
        });
        return well;
    };
    selectedColor_ = colorWell(true);
    selectedColor_->setObjectName("selectedCurveColor");
    form->addRow(VLLocalizedText("preferences_selected_curve_color"), selectedColor_);
    normalColor_ = colorWell(false);
    normalColor_->setObjectName("normalCurveColor");
    form->addRow(VLLocalizedText("preferences_normal_curve_color"), normalColor_);
    // The inspector sets the same colours: show what the application holds.
    curveColorsObservation_ = NSNotificationCenter::defaultCenter().addObserverForName(
        VLDrawingContentDidChange, nullptr, [this](const NSNotification&) { refresh(); });

    smartFit_ = new QCheckBox(VLLocalizedText("preferences_smart_fit"), this);
    smartFit_->setObjectName("usesSmartFit");
    connect(smartFit_, &QCheckBox::toggled, this, [this](bool on) { application_.setUsesSmartFit(on); });
    form->addRow(smartFit_);
    autoBezier_ = new QCheckBox(VLLocalizedText("preferences_auto_bezier"), this);
    autoBezier_->setObjectName("usesAutoBezier");
    connect(autoBezier_, &QCheckBox::toggled, this, [this](bool on) { application_.setUsesAutoBezier(on); });
    form->addRow(autoBezier_);
    softwareRendering_ = new QCheckBox(VLLocalizedText("preferences_software_rendering"), this);
    softwareRendering_->setObjectName("forceSoftwareRendering");
    // Stored in the user defaults directly, not through the application controller; refresh() must
    // read the same key.
    connect(softwareRendering_, &QCheckBox::toggled, this,
            [](bool on) { NSUserDefaults::standardUserDefaults().setBool(on, "VLForceSoftwareRendering"); });
    form->addRow(softwareRendering_);
    startupWindow_ = new QCheckBox(VLLocalizedText("startup_show_at_launch"), this);
    startupWindow_->setObjectName("showsStartupWindow");
    connect(startupWindow_, &QCheckBox::toggled, this,
            [](bool on) { NSUserDefaults::standardUserDefaults().setBool(on, "YKShowsStartupWindow"); });
    form->addRow(startupWindow_);

    renderFolder_ = new QLabel(this);
    renderFolder_->setObjectName("renderFolder");
    auto* chooseFolder = new QPushButton(VLLocalizedText("preferences_choose_render_folder"), this);
    chooseFolder->setObjectName("chooseRenderFolder");
    // The label has no connection of its own, so it is read again once the chooser returns.
    connect(chooseFolder, &QPushButton::clicked, this, [this] {
        application_.chooseRenderPath();
        refresh();
    });
    form->addRow(VLLocalizedText("preferences_render_folder"), renderFolder_);
    // The empty label keeps the button in the field column, under the folder's path; a row of the
    // button alone would span both columns.
    form->addRow(QString(), chooseFolder);
    // Must stay last: refresh() uses every control, and the pointers to them have no value until
    // they are created above.
    refresh();
}

void VLPreferencesWindow::refresh() {
    // setChecked() emits toggled when the state changes, which would write the value just read
    // back to the settings. The blockers last until the function returns; the label needs none, as
    // nothing listens to it.
    const QSignalBlocker blockSmartFit(smartFit_), blockBezier(autoBezier_), blockSoftware(softwareRendering_),
        blockStartup(startupWindow_), blockSelected(selectedColor_), blockNormal(normalColor_);
    // Both colours are dereferenced unchecked, so the application must hold one for each kind of
    // curve.
    selectedColor_->setColor(YKQColorFromNSColor(*application_.selectedCurveColor()));
    normalColor_->setColor(YKQColorFromNSColor(*application_.normalCurveColor()));
    smartFit_->setChecked(application_.usesSmartFit());
    autoBezier_->setChecked(application_.usesAutoBezier());
    auto& defaults = NSUserDefaults::standardUserDefaults();
    softwareRendering_->setChecked(defaults.boolForKey("VLForceSoftwareRendering"));
    startupWindow_->setChecked(defaults.boolForKey("YKShowsStartupWindow"));
    // With no folder stored under "moviePath" the label is empty.
    renderFolder_->setText(QString::fromStdString(defaults.stringForKey("moviePath").value_or(std::string())));
}
