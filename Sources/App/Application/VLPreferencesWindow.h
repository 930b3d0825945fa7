#pragma once
#include "NSNotificationCenter.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class VLApplicationController;
class YKColorWell;

/// The preferences: the two curve colours (with alpha), smart fit, automatic Bézier handles, software rendering
/// (from the next start: OpenGL is chosen once per process), the startup window and the render folder. Every
/// control writes through at once; there is no OK button.
class VLPreferencesWindow : public QWidget {
    Q_OBJECT
public:
    explicit VLPreferencesWindow(VLApplicationController& application, QWidget* parent = nullptr);

    /// Brings the controls up to date with the settings.
    void refresh();

    YKColorWell* selectedCurveColorWell() const { return selectedColor_; }
    YKColorWell* normalCurveColorWell() const { return normalColor_; }
    QCheckBox* smartFitBox() const { return smartFit_; }
    QCheckBox* softwareRenderingBox() const { return softwareRendering_; }

private:
    VLApplicationController& application_;
    YKColorWell* selectedColor_;
    YKColorWell* normalColor_;
    QCheckBox* smartFit_;
    QCheckBox* autoBezier_;
    QCheckBox* softwareRendering_;
    QCheckBox* startupWindow_;
    QLabel* renderFolder_;
    NSNotificationObserverToken curveColorsObservation_;
};
