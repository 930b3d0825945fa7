#pragma once
#include <QAbstractItemModel>
#include <QColor>
#include <QFont>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class YKChannel;
class YKChannelArray;
class YKChannelGroup;

/// An animated object whose channels the channel outlines show: a name and a channel array.
class YKChannelElement {
public:
    virtual ~YKChannelElement() = default;
    virtual std::string name() const = 0;
    virtual std::shared_ptr<YKChannelArray> channelArray() const = 0;
};

/// The font, colour and alignment of one kind of outline row: -1 elements, 0 groups, 1 channels, 2 values.
struct YKChannelTextAttributes {
    QFont font;
    QColor color;
    Qt::Alignment alignment;
};
YKChannelTextAttributes YKChannelTextAttributesForIndex(int index);
/// The font of that family and size (in points), or the user's font of the same size when the family is not
/// installed.
QFont YKChannelFontNamed(const QString& family, double pointSize, bool bold);

/// The tree of the channel outlines, shared by the channel editor and the embedded channel list: with exactly
/// one element its groups then its ungrouped channels at the top, else the elements, each with its groups
/// (each with its channels) then its ungrouped channels. Columns by identifier: "channels" (names), "values"
/// (a channel's current value) and, when given, "view" (the channel's colour where `colorOfChannel` answers one).
/// The tree is a snapshot of the elements taken by `reload`.
class YKChannelOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Kind { element, group, channel };
    /// The role under which the "view" column hands its colour to the colour cell.
    static constexpr int ColorRole = Qt::UserRole + 1;

    explicit YKChannelOutlineModel(std::vector<std::string> columns, QObject* parent = nullptr);
    ~YKChannelOutlineModel() override;

    void setElements(std::vector<std::shared_ptr<YKChannelElement>> elements);
    const std::vector<std::shared_ptr<YKChannelElement>>& elements() const { return elements_; }
    /// Builds the tree again from the elements.
    void reload();

    /// The colour the "view" column shows for a channel, or an invalid colour for none.
    void setColorOfChannel(std::function<QColor(const YKChannel&)> colorOfChannel) {
        colorOfChannel_ = std::move(colorOfChannel);
    }
    /// Makes the "values" column editable: an edited number goes to `setValue`.
    void setValueEditor(std::function<void(const std::shared_ptr<YKChannel>&, float)> setValue) {
        setValue_ = std::move(setValue);
    }
    /// Values shown as text in the values row style rather than as numbers.
    void setValuesAsText(bool asText) { valuesAsText_ = asText; }
    /// The background of element rows (none when invalid, the default).
    void setElementRowBackground(const QColor& color) { elementBackground_ = color; }

    Kind kindOf(const QModelIndex& index) const;

signals:
    /// A value typed in the "values" column was not a number; `sentence` says why. The channel keeps its value.
    void valueRefused(const QString& sentence);

public:
    std::shared_ptr<YKChannel> channelAt(const QModelIndex& index) const;
    std::shared_ptr<YKChannelGroup> groupAt(const QModelIndex& index) const;
    std::shared_ptr<YKChannelElement> elementAt(const QModelIndex& index) const;
    /// The first row showing that channel, or an invalid index.
    QModelIndex indexOfChannel(const YKChannel* channel, int column = 0) const;
    /// Shows `replacement` where `channel` was (after its owner swapped them).
    void replaceChannel(const YKChannel* channel, const std::shared_ptr<YKChannel>& replacement);
    /// Repaints the rows of a channel.
    void channelChanged(const YKChannel* channel);
    int columnNamed(const std::string& identifier) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node, int column) const;
    /// The attributes of a row kind, looked up once: the outline asks for them for every cell it paints.
    const YKChannelTextAttributes& textAttributes(int style) const;

    std::vector<std::string> columns_;
    std::vector<std::shared_ptr<YKChannelElement>> elements_;
    std::unique_ptr<Node> root_;
    std::function<QColor(const YKChannel&)> colorOfChannel_;
    std::function<void(const std::shared_ptr<YKChannel>&, float)> setValue_;
    bool valuesAsText_ = false;
    QColor elementBackground_;
    mutable std::array<std::optional<YKChannelTextAttributes>, 4> textAttributes_;
};
