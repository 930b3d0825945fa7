#pragma once
#include "VLDocument.h"

/// Sets the document's recording switch for a scope and puts the previous value back on every way out (also
/// when an exception passes). Nothing without a document.
class VLRecordingScope {
public:
    VLRecordingScope(VLDocument* document, bool recording) : document_(document) {
        if (document_) {
            previous_ = document_->isRecording();
            document_->setIsRecording(recording);
        }
    }
    ~VLRecordingScope() {
        if (document_)
            document_->setIsRecording(previous_);
    }
    VLRecordingScope(const VLRecordingScope&) = delete;
    VLRecordingScope& operator=(const VLRecordingScope&) = delete;

private:
    VLDocument* document_;
    bool previous_ = false;
};
