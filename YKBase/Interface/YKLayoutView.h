#pragma once
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class YKImageBackground;

/// Arranges panes in columns. A column has a fixed width or a weight in the width left over; a pane inside a
/// column a fixed height or a weight in the height left over. Visible percent items of one kind share the free
/// space in proportion to their weights; when those weights add up to 0 each is given the whole free space.
/// A fixed gap (the interpane space) separates columns and panes from each other and from the view's edges.
/// Hidden columns and panes keep their last laid-out sizes; their views are hidden. Indices must be valid.
class YKLayoutView : public QWidget {
    Q_OBJECT
public:
    struct Pane {
        QPointer<QWidget> view; ///< null for a pane that only keeps a gap
        float height = 0;
        bool heightIsPercent = false;
        bool visible = true;
        float actualOffset = 0; ///< distance of the pane's top edge below the view's top edge
        float actualHeight = 0;
    };
    struct Column {
        float width = 0;
        bool widthIsPercent = false;
        bool visible = true;
        std::vector<Pane> panes; ///< top to bottom
        float actualOffset = 0;
        float actualWidth = 0;
    };

    explicit YKLayoutView(QWidget* parent = nullptr);
    ~YKLayoutView() override;

    /// Appends a visible column without panes and lays out.
    void addColumn(float width, bool percent);
    /// Appends a visible pane at the bottom of `column` (the layout view takes the view); lays out only at
    /// `finishedAddingPanes`.
    void addPane(QWidget* view, float height, bool percent, int column);
    void finishedAddingPanes() { updateSubviewSizes(); }

    void setInterpaneSpace(int space) { interpaneSpace_ = space; }
    int interpaneSpace() const { return interpaneSpace_; }
    void setImageBackground(std::shared_ptr<YKImageBackground> background);

    /// Pane -1 stands for the column itself. Lays out and repaints.
    void setVisibleColumn(bool visible, int column, int pane = -1);
    bool isVisibleColumn(int column, int pane = -1) const;
    void toggleVisibleColumn(int column, int pane = -1) { setVisibleColumn(!isVisibleColumn(column, pane), column, pane); }

    const std::vector<Column>& columns() const { return columns_; }
    void updateSubviewSizes();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Column> columns_;
    int interpaneSpace_ = 0;
    std::shared_ptr<YKImageBackground> background_;
};
