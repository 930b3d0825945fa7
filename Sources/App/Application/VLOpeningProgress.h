#pragma once
#include "VLDelayedProgress.h"

#include <cstdint>
#include <string>

class VLDocument;

/// The progress of opening a document, from the first picture read to the window ready to draw: the bar counts the
/// pictures read, the window made, and the pictures the window shows first handed to its drawing (reduced to the
/// size the drawing takes and uploaded, seconds for a large picture), and is full only once all of that is done.
class VLOpeningProgress {
public:
    VLOpeningProgress(QWidget* parent, const QString& title, VLDelayedProgress::Clock clock = {});

    void showAtFirstStep() { progress_.showAtFirstStep(); }
    /// The reader is about to read picture `file`, with `loaded` of its `count` pictures read.
    void pictureRead(const std::string& file, uint64_t loaded, uint64_t count);
    /// The window is made: the pictures of the selected target go to the document's drawing, a step each, then
    /// the bar is full. The panes find them there when they first draw.
    void prepareDrawing(VLDocument& document);
    /// The bar full: the work is done.
    void finish();
    QProgressDialog* dialog() const { return progress_.dialog(); }

private:
    /// Steps in all: each picture read, the window, and as many again for the drawing.
    int total() const { return 2 * pictures_ + 1; }

    VLDelayedProgress progress_;
    int pictures_ = 0;
};
