#pragma once
#include <cstdint>
#include <string>

class NSUndoManager;

/// The one undo step of the pictures and movies one gesture gives a document (files chosen together in a dialog,
/// or dropped together), held open while size questions wait between the files. An edit that does not come from
/// the import (another window of the document, say) ends the step first, so it never joins it. Not copyable.
class VLMediaImportStep {
public:
    VLMediaImportStep() = default;
    VLMediaImportStep(const VLMediaImportStep&) = delete;
    VLMediaImportStep& operator=(const VLMediaImportStep&) = delete;
    ~VLMediaImportStep() { end(); }

    /// Opens the step on `manager`, unless this step is open already (files given while a question waits join
    /// it). Nothing without a manager.
    void begin(NSUndoManager* manager);
    /// Closes the step, naming it after what was added when that was several pictures or movies (a single one
    /// keeps the name the document gave it). Nothing when it is not open.
    void end();
    bool isOpen() const;

    /// What the import does between these two calls belongs to the step.
    void startTaking() { taking_ = true; }
    void stopTaking() { taking_ = false; }
    /// A picture (or a movie) was added to the document in this step.
    void noteAdded(bool movie) { ++(movie ? movies_ : pictures_); }

    /// The name of a step that added `pictures` pictures and `movies` movies, two or more in all (a string of
    /// the program's table).
    static std::string actionName(uint64_t pictures, uint64_t movies);

private:
    NSUndoManager* manager_ = nullptr;
    uint64_t token_ = 0;
    bool taking_ = false;
    uint64_t pictures_ = 0;
    uint64_t movies_ = 0;
};
