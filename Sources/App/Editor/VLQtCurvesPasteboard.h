#pragma once
#include "VLCurveClipboard.h"

#include <QObject>

/// The system clipboard as the curve commands see it: the curves travel as the MIME format VLCurvesPboardType,
/// and the change count counts the clipboard's dataChanged signals. The count is read after a write has
/// returned (on X11 Qt signals once, synchronously, inside setMimeData), so our own copy is counted exactly once
/// and any later change, by another program or by us, moves it on.
class VLQtCurvesPasteboard : public QObject, public VLCurvesPasteboard {
    Q_OBJECT
public:
    /// The one general clipboard of the process (made on first use; the application object must exist).
    static VLQtCurvesPasteboard& general();

    int64_t changeCount() const override { return changeCount_; }
    bool hasCurves() const override;
    std::optional<std::vector<uint8_t>> curvesData() const override;
    void setCurvesData(const std::vector<uint8_t>& bytes) override;

private:
    VLQtCurvesPasteboard();
    int64_t changeCount_ = 0;
};
