#pragma once
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class VLApplicationController;

/// The preferences: the two curve colours (with alpha), smart fit, automatic Bézier handles, software rendering
/// (from the next start: OpenGL is chosen once per process), the startup window and the render folder. Every
/// control writes through at once; there is no OK button.
class VLPreferencesWindow : public QWidget {
    Q_OBJECT
public:
    explicit VLPreferencesWindow(VLApplicationController& application, QWidget* parent = nullptr);

    /// Brings the controls up to date with the settings.
    void refresh();

    QPushButton* selectedCurveColorButton() const { return selectedColor_; }
    QPushButton* normalCurveColorButton() const { return normalColor_; }
    QCheckBox* smartFitBox() const { return smartFit_; }
    QCheckBox* softwareRenderingBox() const { return softwareRendering_; }

private:
    VLApplicationController& application_;
    QPushButton* selectedColor_;
    QPushButton* normalColor_;
    QCheckBox* smartFit_;
    QCheckBox* autoBezier_;
    QCheckBox* softwareRendering_;
    QCheckBox* startupWindow_;
    QLabel* renderFolder_;
};
