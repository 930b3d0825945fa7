/*
 * Turns a list of elements into a tree of nodes and answers a Qt view's questions from it.
 * Reloading builds the tree from the top down, and each valid index carries a bare pointer to its
 * node, so nodes may be destroyed only inside a model reset. The root is never shown: an invalid
 * index stands for it. Names and values are read from the channels at each request, while the
 * shape of the tree stays as last built. Edits run the other way: typed text is parsed, checked
 * and passed to a callback, which does the actual change.
 */
#include "YKChannelOutlineModel.h"

#include "YKChannel.h"
#include "YKChannelArray.h"
#include "YKChannelGroup.h"
#include "YKNumberText.h"

#include <QApplication>
#include <QFontDatabase>

#include <cmath>

YKChannelTextAttributes YKChannelTextAttributesForIndex(int index) {
    switch (index) {
    case -1:
        return {YKChannelFontNamed("LucidaGrande-Bold", 12, true), QColor(128, 0, 128), Qt::AlignLeft | Qt::AlignVCenter};
    case 0:
        return {YKChannelFontNamed("LucidaGrande-Bold", 12, true), Qt::black, Qt::AlignLeft | Qt::AlignVCenter};
    case 2:
        return {YKChannelFontNamed("LucidaGrande", 11, false), Qt::black, Qt::AlignRight | Qt::AlignVCenter};
    // Style 1, and any index outside -1 to 2.
    default:
        return {YKChannelFontNamed("LucidaGrande", 12, false), Qt::black, Qt::AlignLeft | Qt::AlignVCenter};
    }
}

QFont YKChannelFontNamed(const QString& family, double pointSize, bool bold) {
    // Whichever font is found, its size and weight are overwritten below, so the fallback
    // contributes the family and its other traits only.
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : QApplication::font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// One row of the tree. The pointer matching `kind` is the one that is set; the root has none of
// the three and keeps the default kind. Children are held through unique_ptr so that a node's
// address stays the same while the vector grows, which `parent` and the model indexes depend on.
struct YKChannelOutlineModel::Node {
    Kind kind = Kind::element;
    std::shared_ptr<YKChannelElement> element;
    std::shared_ptr<YKChannelGroup> group;
    std::shared_ptr<YKChannel> channel;
    Node* parent = nullptr;
    // Position in the parent's children. It stays right because nodes are only appended, never
    // moved or removed singly.
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;

    // The row is taken before the push, so the first child gets 0. Callers need the returned
    // pointer, since their own unique_ptr is empty after the move.
    Node* add(std::unique_ptr<Node> child) {
        child->parent = this;
        child->row = int(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
    /// The groups (with their channels) then the ungrouped channels of an element's array.
    void addChannelsOf(const YKChannelElement& of) {
        // An element may have no array; it then simply gets no children.
        const std::shared_ptr<YKChannelArray> array = of.channelArray();
        if (!array)
            return;
        for (const auto& group : array->channelGroups()) {
            auto node = std::make_unique<Node>();
            node->kind = Kind::group;
            node->group = group;
            Node* added = add(std::move(node));
            for (const auto& channel : group->channels())
                added->addChannel(channel);
        }
        for (const auto& channel : array->ungroupedChannels())
            addChannel(channel);
    }
    void addChannel(const std::shared_ptr<YKChannel>& channel) {
        auto node = std::make_unique<Node>();
        node->kind = Kind::channel;
        node->channel = channel;
        add(std::move(node));
    }
};

// The empty root exists from the start, so a view can ask for rows before any elements are set and
// gets none.
YKChannelOutlineModel::YKChannelOutlineModel(std::vector<std::string> columns, QObject* parent)
    : QAbstractItemModel(parent), columns_(std::move(columns)), root_(std::make_unique<Node>()) {}

// Defined here because the header only declares Node, and destroying root_ needs the complete
// type.
YKChannelOutlineModel::~YKChannelOutlineModel() = default;

void YKChannelOutlineModel::setElements(std::vector<std::shared_ptr<YKChannelElement>> elements) {
    elements_ = std::move(elements);
    reload();
}

// Every index handed out earlier becomes invalid, as its node is destroyed; views drop their
// selection on the reset.
void YKChannelOutlineModel::reload() {
    beginResetModel();
    root_ = std::make_unique<Node>();
    // The count includes null entries: a list of one element and one null has size 2, so that
    // element still gets a row of its own. A single null gives an empty tree.
    if (elements_.size() == 1) {
        if (elements_.front())
            root_->addChannelsOf(*elements_.front());
    } else {
        for (const auto& element : elements_) {
            if (!element)
                continue;
            auto node = std::make_unique<Node>();
            node->element = element;
            root_->add(std::move(node))->addChannelsOf(*element);
        }
    }
    endResetModel();
}

// The index must come from this model and from the current tree, because its pointer is used
// unchecked.
YKChannelOutlineModel::Node* YKChannelOutlineModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

// The root gives an invalid index, which is how top-level rows report that they have no parent.
QModelIndex YKChannelOutlineModel::indexOfNode(const Node* node, int column) const {
    if (!node || node == root_.get())
        return {};
    return createIndex(node->row, column, const_cast<Node*>(node));
}

const YKChannelTextAttributes& YKChannelOutlineModel::textAttributes(int style) const {
    // Style -1 is kept in slot 0 and style 2 in slot 3; other styles have no slot.
    std::optional<YKChannelTextAttributes>& attributes = textAttributes_[size_t(style + 1)];
    if (!attributes)
        attributes = YKChannelTextAttributesForIndex(style);
    return *attributes;
}

// An invalid index answers `element`, the root's default kind, so check validity first where that
// matters.
YKChannelOutlineModel::Kind YKChannelOutlineModel::kindOf(const QModelIndex& index) const {
    return nodeOf(index)->kind;
}
std::shared_ptr<YKChannel> YKChannelOutlineModel::channelAt(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->channel : nullptr;
}
std::shared_ptr<YKChannelGroup> YKChannelOutlineModel::groupAt(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->group : nullptr;
}
std::shared_ptr<YKChannelElement> YKChannelOutlineModel::elementAt(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->element : nullptr;
}

// -1 when the model was built without that column, which no valid index's column equals.
int YKChannelOutlineModel::columnNamed(const std::string& identifier) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == identifier)
            return int(i);
    return -1;
}

QModelIndex YKChannelOutlineModel::indexOfChannel(const YKChannel* channel, int column) const {
    // Searches depth first: a row is tested before its own children, and those before its next
    // sibling, so the topmost match wins.
    std::function<const Node*(const Node&)> find = [&](const Node& node) -> const Node* {
        for (const auto& child : node.children) {
            if (child->channel.get() == channel)
                return child.get();
            if (const Node* found = find(*child))
                return found;
        }
        return nullptr;
    };
    return indexOfNode(find(*root_), column);
}

void YKChannelOutlineModel::replaceChannel(const YKChannel* channel, const std::shared_ptr<YKChannel>& replacement) {
    // A null channel would match the first row that holds none, and a replacement equal to the
    // channel would keep the loop below running for ever.
    if (!channel || channel == replacement.get())
        return;
    // The same channel can stand in several rows. Each pass changes one of them, so the next
    // search finds the following one.
    for (QModelIndex index = indexOfChannel(channel); index.isValid(); index = indexOfChannel(channel)) {
        nodeOf(index)->channel = replacement;
        emit dataChanged(index, this->index(index.row(), columnCount() - 1, index.parent()));
    }
}

void YKChannelOutlineModel::channelChanged(const YKChannel* channel) {
    const QModelIndex index = indexOfChannel(channel);
    if (index.isValid())
        emit dataChanged(index, this->index(index.row(), columnCount() - 1, index.parent()));
}

QModelIndex YKChannelOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    if (row < 0 || row >= int(node->children.size()) || column < 0 || column >= columnCount())
        return {};
    // Stores the child's pointer, not the parent's, so nodeOf on the result gives the row itself.
    return createIndex(row, column, node->children[size_t(row)].get());
}

// Parents are always reported in column 0, the only column that has children here.
QModelIndex YKChannelOutlineModel::parent(const QModelIndex& child) const {
    return child.isValid() ? indexOfNode(nodeOf(child)->parent, 0) : QModelIndex();
}

int YKChannelOutlineModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only the first column carries children; without this the other cells of a
    // row would claim them too.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int YKChannelOutlineModel::columnCount(const QModelIndex&) const {
    return int(columns_.size());
}

bool YKChannelOutlineModel::hasChildren(const QModelIndex& parent) const {
    // Every row that is not a channel can be opened, even an empty group.
    return !parent.isValid() || (parent.column() == 0 && nodeOf(parent)->kind != Kind::channel);
}

QVariant YKChannelOutlineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Node& node = *nodeOf(index);
    const std::string& column = columns_[size_t(index.column())];
    // The column goes before the kind: the "values" cell of a group has style 2, while its name
    // has style 0.
    const int style = column == "values" ? 2 : node.kind == Kind::group ? 0 : node.kind == Kind::channel ? 1 : -1;
    if (role == Qt::FontRole || role == Qt::ForegroundRole || role == Qt::TextAlignmentRole) {
        const YKChannelTextAttributes& attributes = textAttributes(style);
        if (role == Qt::FontRole)
            return attributes.font;
        if (role == Qt::ForegroundRole)
            return attributes.color;
        return QVariant::fromValue(attributes.alignment);
    }
    if (role == Qt::BackgroundRole)
        return node.kind == Kind::element && elementBackground_.isValid() ? QVariant(elementBackground_) : QVariant();
    // The tooltip names the row whole, where a narrow column cuts the name short.
    if (column == "channels" && (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)) {
        const std::string name = node.channel ? node.channel->name()
                                 : node.group ? node.group->name()
                                 : node.element ? node.element->name()
                                                : std::string();
        return QString::fromStdString(name);
    }
    if (column == "values" && node.channel) {
        const float value = node.channel->value();
        // Edited as text, read as every number field of the program reads it (a number's own editor would take
        // the locale's group separator for nothing).
        if (role == Qt::EditRole)
            return YKNumberTextSignificant(double(value), 6);
        // A double is left for the view's delegate to format; as text it reads the same as in the
        // editor.
        if (role == Qt::DisplayRole)
            return valuesAsText_ ? QVariant(YKNumberTextSignificant(double(value), 6)) : QVariant(double(value));
        return {};
    }
    // An invalid colour becomes an empty variant, so the cell receives no colour at all.
    if (column == "view" && role == ColorRole && node.channel && colorOfChannel_) {
        const QColor color = colorOfChannel_(*node.channel);
        return color.isValid() ? QVariant(color) : QVariant();
    }
    if (role == Qt::DisplayRole && column != "channels" && column != "values" && column != "view")
        return QString();
    return {};
}

bool YKChannelOutlineModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // flags allows editing only when setValue_ is set, so the call below never meets an empty
    // function.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const std::shared_ptr<YKChannel> channel = channelAt(index);
    if (!channel)
        return false;
    bool ok = false;
    float number = 0;
    if (value.typeId() == QMetaType::QString) {
        const std::optional<double> read = YKReadNumber(value.toString());
        ok = read.has_value();
        number = read ? float(*read) : 0;
    } else {
        number = value.toFloat(&ok);
    }
    // The finite check also catches numbers too large for a float: 1e39 turns infinite when
    // narrowed. Only refused text is reported through the signal; other refused types just return
    // false.
    if (!ok || !std::isfinite(number)) {
        if (value.typeId() == QMetaType::QString)
            emit valueRefused(YKUnreadableNumberSentence(value.toString()));
        return false;
    }
    // The callback must not reload the model, because the index is still used after it to announce
    // the change.
    setValue_(channel, number);
    emit dataChanged(this->index(index.row(), 0, index.parent()),
                     this->index(index.row(), columnCount() - 1, index.parent()));
    return true;
}

Qt::ItemFlags YKChannelOutlineModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without a callback from setValueEditor the whole tree is read-only; with one, only channel
    // rows can be edited, and only in this column.
    if (setValue_ && columns_[size_t(index.column())] == "values" && nodeOf(index)->kind == Kind::channel)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant YKChannelOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    // The identifiers themselves serve as the column titles.
    return QString::fromStdString(columns_[size_t(section)]);
}
