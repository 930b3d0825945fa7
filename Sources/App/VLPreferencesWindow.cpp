/*
 * Shows the application's settings and stores each change as it is made. Curve colours, smart fit,
 * automatic handles and the choice of render folder go through the application controller, while
 * the rendering and startup switches go straight to the user defaults. `refresh` carries values
 * the other way, from the settings to the controls, with the check boxes silenced. It ends the
 * constructor and follows each accepted colour and each folder choice.
 */
#include "VLPreferencesWindow.h"

#include "NSColor.h"
#include "NSUserDefaults.h"
#include "VLApplicationController.h"
#include "VLInterfaceText.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace {


QColor toQColor(const NSColor& color) {
    return QColor::fromRgbF(float(color.redComponent()), float(color.greenComponent()), float(color.blueComponent()),
                            float(color.alphaComponent()));
}

// The `HexArgb` form puts alpha first, in the style sheet as in the button's text: opaque red
// reads "#ffff0000" and half-transparent red "#80ff0000".
void paintSwatch(QPushButton* button, const NSColor& color) {
    const QColor shown = toQColor(color);
    button->setStyleSheet(QStringLiteral("background-color: %1;").arg(shown.name(QColor::HexArgb)));
    button->setText(shown.name(QColor::HexArgb));
}

} // namespace

VLPreferencesWindow::VLPreferencesWindow(VLApplicationController& application, QWidget* parent)
    : QWidget(parent, Qt::Window), application_(application) {
    setWindowTitle(VLLocalizedText("preferences_title"));
    auto* form = new QFormLayout(this);

    // Serves both colour buttons; the flag decides which setting is read and written. It captures
    // only `this` and is copied into each connection, so it may outlive the constructor.
    auto chooseColor = [this](bool selected) {
        const auto current = selected ? application_.selectedCurveColor() : application_.normalCurveColor();
        const QColor chosen = QColorDialog::getColor(toQColor(*current), this, VLLocalizedText("preferences_curve_color"),
                                                     QColorDialog::ShowAlphaChannel);
        // A cancelled dialog returns an invalid colour, and the setting stays as it was.
        if (!chosen.isValid())
            return;
        auto color = NSColor::colorWithCalibratedRed(chosen.redF(), chosen.greenF(), chosen.blueF(), chosen.alphaF());
        if (selected)
            application_.setSelectedCurveColor(color);
        else
            application_.setNormalCurveColor(color);
        // The swatches are repainted from the stored settings rather than from `chosen`, so they
        // show what the application holds.
        refresh();
    };
    selectedColor_ = new QPushButton(this);
    connect(selectedColor_, &QPushButton::clicked, this, [chooseColor] { chooseColor(true); });
    form->addRow(VLLocalizedText("preferences_selected_curve_color"), selectedColor_);
    normalColor_ = new QPushButton(this);
    connect(normalColor_, &QPushButton::clicked, this, [chooseColor] { chooseColor(false); });
    form->addRow(VLLocalizedText("preferences_normal_curve_color"), normalColor_);

    smartFit_ = new QCheckBox(VLLocalizedText("preferences_smart_fit"), this);
    // `toggled` also fires when code changes the box, not just the user; that is why `refresh` has
    // to block it.
    connect(smartFit_, &QCheckBox::toggled, this, [this](bool on) { application_.setUsesSmartFit(on); });
    form->addRow(smartFit_);
    autoBezier_ = new QCheckBox(VLLocalizedText("preferences_auto_bezier"), this);
    connect(autoBezier_, &QCheckBox::toggled, this, [this](bool on) { application_.setUsesAutoBezier(on); });
    form->addRow(autoBezier_);
    softwareRendering_ = new QCheckBox(VLLocalizedText("preferences_software_rendering"), this);
    // The lambda needs nothing from the window, yet `this` stays the context object, so the
    // connection ends with the window.
    connect(softwareRendering_, &QCheckBox::toggled, this,
            [](bool on) { NSUserDefaults::standardUserDefaults().setBool(on, "VLForceSoftwareRendering"); });
    form->addRow(softwareRendering_);
    startupWindow_ = new QCheckBox(VLLocalizedText("startup_show_at_launch"), this);
    connect(startupWindow_, &QCheckBox::toggled, this,
            [](bool on) { NSUserDefaults::standardUserDefaults().setBool(on, "YKShowsStartupWindow"); });
    form->addRow(startupWindow_);

    renderFolder_ = new QLabel(this);
    auto* chooseFolder = new QPushButton(VLLocalizedText("preferences_choose_render_folder"), this);
    connect(chooseFolder, &QPushButton::clicked, this, [this] {
        application_.chooseRenderPath();
        // Reads the path again whatever the outcome of the choice, so the label follows the stored
        // folder.
        refresh();
    });
    form->addRow(VLLocalizedText("preferences_render_folder"), renderFolder_);
    form->addRow(QString(), chooseFolder);
    refresh();
}

void VLPreferencesWindow::refresh() {
    // The blockers last until the method returns. Without them each `setChecked` that changes a
    // box would emit `toggled` and write the value just read back to the settings.
    const QSignalBlocker blockSmartFit(smartFit_), blockBezier(autoBezier_), blockSoftware(softwareRendering_),
        blockStartup(startupWindow_);
    // Both colours are dereferenced unchecked, here and in the colour dialog: the application must
    // supply one for each.
    paintSwatch(selectedColor_, *application_.selectedCurveColor());
    paintSwatch(normalColor_, *application_.normalCurveColor());
    smartFit_->setChecked(application_.usesSmartFit());
    autoBezier_->setChecked(application_.usesAutoBezier());
    auto& defaults = NSUserDefaults::standardUserDefaults();
    softwareRendering_->setChecked(defaults.boolForKey("VLForceSoftwareRendering"));
    startupWindow_->setChecked(defaults.boolForKey("YKShowsStartupWindow"));
    // With no folder stored the label is simply empty.
    renderFolder_->setText(QString::fromStdString(defaults.stringForKey("moviePath").value_or(std::string())));
}
