#pragma once
#include "NSBitmapImageRep.h"
#include "VLFollowedFile.h"
#include "YKWorkingPixels.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VLDocument;
class VLFrameEffect;

/// The document's choice of a picture effect: none, one of the built-in effect compositions of the resources,
/// or a composition file the user chose; saved in the package's filter file and applied on request. Every
/// change of the choice is one undo step and redraws the document; reading the filter file registers no undo.
/// Main thread only.
class VLImageFilter {
public:
    enum Type : int32_t { disabledType = 0, builtinType = 1, compositionType = 2 };

    /// The document outlives the filter.
    explicit VLImageFilter(VLDocument& document);
    /// Drops the undo steps that would reach this filter.
    ~VLImageFilter();
    VLImageFilter(const VLImageFilter&) = delete;
    VLImageFilter& operator=(const VLImageFilter&) = delete;

    int32_t type() const { return type_; }
    /// Stores the type (any number; only 1 and 2 choose an effect) and redraws the document.
    void setType(int32_t type);
    bool isDisabledType() const { return type_ == disabledType; }
    bool isBuiltinType() const { return type_ == builtinType; }
    bool isQuartzType() const { return type_ == compositionType; }
    /// true chooses the type; false does nothing.
    void setIsDisabledType(bool flag);
    void setIsBuiltinType(bool flag);
    /// true chooses the user-composition type and asks for a file (through the browser set below) when none
    /// was chosen yet, that is while the path is empty or still the default composition's.
    void setIsQuartzType(bool flag);

    /// Index into the built-in effects; -1 for none.
    int32_t builtinIndex() const { return builtinIndex_; }
    void setBuiltinIndex(int32_t index);
    /// The selection of the effects list: the built-in index, empty when it is negative.
    std::vector<int32_t> selectedBuiltins() const;
    /// One index selects that effect, anything else none (-1); switches to the built-in type either way.
    void setSelectedBuiltins(const std::vector<int32_t>& indexes);

    const std::string& composition() const { return composition_; }
    /// Stores the user composition's path and redraws the document.
    void setQuartzComposition(const std::string& path);
    /// Stores the path only (the package reader).
    void setCompositionDontNotify(const std::string& path);
    /// Where the user composition's file is now: its path, or, once the file or a folder above it (the document's
    /// package) was renamed or moved on its disk, where it went; the path as stored when the file is gone.
    std::filesystem::path compositionNow() const;
    /// Asks for a composition file; a chosen one goes to setQuartzComposition.
    void browsQuartz();
    /// What browsQuartz asks (the user interface's open panel); nullopt when the user cancels.
    void setCompositionBrowser(std::function<std::optional<std::string>()> browser) { browser_ = std::move(browser); }

    /// The built-in effect compositions of the resources ("Built-in Effects"), sorted by name; computed once.
    static const std::vector<std::filesystem::path>& builtinEffectPaths();
    /// Their file names without extension, in the same order.
    static const std::vector<std::string>& builtinEffectNames();
    /// The resources' "Default" composition (the picture unchanged); empty when missing.
    static std::string defaultCompositionPath();
    /// The composition a render uses: the user's for the user type, the built-in effect at the index for the
    /// built-in type, else, or when that file does not exist, the default one.
    std::filesystem::path compositionPathToRender() const;

    /// Whether the choice changes pictures: the built-in type with one of the built-in effects selected, or the
    /// user-composition type with a file other than the default composition. Every other choice ("None", the
    /// built-in type without an effect, a user composition whose file is gone) leaves every picture as it is.
    bool choosesEffect() const;
    /// Why the choice leaves every picture as it is though it names an effect: a user composition whose file is
    /// gone, or a composition that cannot be read (another program's among them) or run (see
    /// VLFrameEffect::problem), in words for the log. Empty when the effect runs or no effect is chosen.
    std::string effectProblem();
    /// What the window tells the user about that problem: one sentence, naming a built-in effect; empty when
    /// there is none.
    std::string effectProblemSentence();

    /// Runs the chosen effect at `seconds` of document time on a frame the document shows or writes, in place:
    /// an 8-bit bitmap of four samples a pixel (alpha first or last, premultiplied or not). False, with the frame
    /// untouched, when the choice changes nothing or its composition cannot be read or run (see VLFrameEffect).
    bool applyToFrame(NSBitmapImageRep& frame, double seconds);
    /// The same on pixels the caller keeps (see VLFrameEffect::apply for the arguments).
    bool applyToPixels(std::uint8_t* data, std::size_t rowBytes, int width, int height, const YKPixelLayout& layout,
                       bool bottomRowFirst, double seconds);

    /// The picture through the chosen composition at the document's editing time, as an alpha-first,
    /// non-premultiplied bitmap of the picture's size; nullptr when the composition cannot be loaded or run
    /// (a composition not written for this program among them) or without a picture.
    std::shared_ptr<NSBitmapImageRep> renderFilteredImageFrom(const std::shared_ptr<NSBitmapImageRep>& picture);

    /// The filter file: an XML property list {"filterType": type, "builtinIndex": index}. False when it cannot
    /// be written.
    bool writeToFile(const std::filesystem::path& path) const;
    /// Reads the filter file without undo: its type through setType (disabled when missing or not a 32-bit
    /// integer), then its built-in index when there is one. A missing, oversized or unreadable file, or one that
    /// is not a dictionary, changes nothing and answers false.
    bool readFromFile(const std::filesystem::path& path);
    /// The same over the file's bytes.
    bool readFromData(const std::string& bytes);

private:
    void registerUndo(int32_t type, int32_t builtinIndex, const std::string& composition);
    void restore(int32_t type, int32_t builtinIndex, std::string composition);

    VLDocument& document_;
    int32_t type_ = disabledType;
    int32_t builtinIndex_ = 0;
    std::string composition_;
    /// The file at `composition_` as it was chosen or read, followed wherever it goes.
    VLFollowedFile compositionFile_;
    void takeComposition(std::string path);
    /// The composition file of a choice that changes pictures; empty for every other (see choosesEffect).
    std::filesystem::path effectPath() const;

    std::function<std::optional<std::string>()> browser_;
    std::unique_ptr<VLFrameEffect> effect_;
};
