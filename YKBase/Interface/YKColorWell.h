#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>

#include <memory>

class NSColor;
class QColorDialog;

/// A colour well: a small button that shows its colour (over a checkerboard, so that transparency shows) and,
/// when clicked, opens the colour dialog with an alpha channel on it, window-modal. The colour accepted there
/// becomes the well's. `color` is the user property a binding reaches; `colorChanged` is sent once for every
/// change, from the dialog or from `setColor`, and never for a colour equal to the one shown.
class YKColorWell : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged USER true)
public:
    explicit YKColorWell(QWidget* parent = nullptr);
    ~YKColorWell() override;

    QColor color() const { return color_; }
    /// An invalid colour is ignored.
    void setColor(const QColor& color);
    /// The dialog's window title.
    void setDialogTitle(const QString& title) { dialogTitle_ = title; }

    /// Opens the dialog (what a click does); the one already open is raised instead.
    void openDialog();
    /// The dialog while it is open, else nullptr.
    QColorDialog* dialog() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void colorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = Qt::black;
    QString dialogTitle_;
    QPointer<QColorDialog> dialog_;
};

/// The colour in a widget's terms: components clamped to 0...1 (a stored colour may hold anything), NaN as 0.
QColor YKQColorFromNSColor(const NSColor& color);
/// A calibrated RGB colour of the widget's colour, alpha included.
std::shared_ptr<NSColor> YKNSColorFromQColor(const QColor& color);
