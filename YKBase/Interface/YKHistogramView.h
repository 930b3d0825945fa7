#pragma once
#include <QWidget>

#include <memory>

class YKHistogram;

/// A dark grey view that draws a histogram (linear scale) inset by 10 points on every side; without a
/// histogram it is a plain dark grey rectangle.
class YKHistogramView : public QWidget {
    Q_OBJECT
public:
    explicit YKHistogramView(QWidget* parent = nullptr);

    const std::shared_ptr<YKHistogram>& histogram() const { return histogram_; }
    /// Redisplays the view.
    void setHistogram(std::shared_ptr<YKHistogram> histogram);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<YKHistogram> histogram_;
};
