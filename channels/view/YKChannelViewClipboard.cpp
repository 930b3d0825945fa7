// Copy and paste of a whole keyframed channel through the clipboard, as its keyed archive.
#include "YKChannelPasteboard.h"
#include "YKChannelView.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace {
// The one format name shared by writing, checking and reading; if they differed, a copied channel
// would not be found again.
const QString kPasteboardType = QString::fromLatin1(YKKeyframedChannelPBoardType);
} // namespace

void YKChannelView::copy() {
    const YKKeyFramedChannel* channel = keyframedPrimary();
    if (!channel)
        return;
    const std::vector<uint8_t> bytes = channel->pasteboardData();
    auto* data = new QMimeData;
    // The byte array makes its own copy, so `bytes` may end with this call; the explicit size
    // keeps zero bytes inside the archive.
    data->setData(kPasteboardType, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    // The clipboard takes ownership of `data`, which must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
}

// Looks only at the format, without decoding, so a damaged archive still enables Paste.
bool YKChannelView::pasteboardHasKeyframedChannel() const {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasFormat(kPasteboardType);
}

void YKChannelView::paste() {
    YKKeyFramedChannel* channel = keyframedPrimary();
    // The format check also ensures that `mimeData()` is not null when it is dereferenced below.
    if (!channel || !pasteboardHasKeyframedChannel())
        return;
    const QByteArray bytes = QApplication::clipboard()->mimeData()->data(kPasteboardType);
    YKChannelPasteKeyframes(*channel, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool YKChannelView::validateUserInterfaceItem(const std::string& action) const {
    const YKKeyFramedChannel* channel = keyframedPrimary();
    if (action == "copy:")
        return channel != nullptr;
    if (action == "paste:")
        return channel != nullptr && pasteboardHasKeyframedChannel();
    if (action == "delete:")
        return channel != nullptr && !selectedKeys_.empty();
    // Counts the channel's keys, not the selected ones, so it stays enabled when all are selected
    // already.
    if (action == "selectAll:")
        return channel != nullptr && channel->keyframeCount() > 0;
    return true;
}
