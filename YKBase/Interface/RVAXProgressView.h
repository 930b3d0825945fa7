#pragma once
#include <QWidget>

/// An invisible view over the HUD's progress bar or spinner that tells accessibility clients the progress: the
/// progress-bar role, a value from 0 to 100 (reported as a whole number, never below 1 once set), and a
/// value-changed event on every change.
class RVAXProgressView : public QWidget {
    Q_OBJECT
public:
    explicit RVAXProgressView(QWidget* parent = nullptr);

    double progressValue() const { return progressValue_; }
    /// A value that differs from the stored one is stored rounded (halves away from zero), at least 1.
    void setProgressValue(double value);

signals:
    /// Sent with every value-changed event posted to accessibility clients (which only get it while an
    /// assistive technology listens).
    void accessibilityValueChanged(double value);

private:
    double progressValue_ = 0;
};
