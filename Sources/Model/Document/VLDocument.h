#pragma once
#include "NSGeometry.h"
#include "NSNotificationCenter.h"
#include "VLPictureLettering.h"
#include "YKTimeValue.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class GLContext;
class NSBitmapImageRep;
class QTMovie;
class NSColor;
class NSUndoManager;
class PMContextPool;
class PMMorpher;
class PMTexture;
class VLImageFilter;
class VLMorphTarget;
class VLPlaybackClock;
class YKTimebase;
struct GLPixelFormat;
struct VLDocumentContexts;

/// What became of a picture or movie handed to the document.
enum class VLMediaImport {
    added,                    ///< it is a texture of the selected target now
    needsPictureSizeDecision, ///< a picture of another size waits for `finishResizeSheet`
    needsMovieSizeDecision,   ///< a movie of another size waits for `resizeSheetDidEnd`
    failed,                   ///< nothing changed
};

/// A picture file the package held but that could not be read when the document was opened. Its texture shows
/// `shown` (the placeholder) instead; as long as it does, a save copies the file as it is rather than writing
/// the placeholder over the user's picture. Replacing the image ends that.
struct VLKeptPictureFile {
    std::weak_ptr<PMTexture> texture;
    std::shared_ptr<NSBitmapImageRep> shown;
    /// The package holding the file, and the file; a save copies it only while it still lies inside.
    std::filesystem::path package;
    std::filesystem::path file;
};

/// A picture file of the document's package as the last read or save left it: the bitmap of `texture` it holds,
/// and the size and digest of its bytes. The next save carries the file into the new package rather than encode
/// the bitmap again, as long as the texture still shows that very bitmap and the file still holds those bytes.
struct VLPackagePictureFile {
    std::weak_ptr<PMTexture> texture;
    std::weak_ptr<NSBitmapImageRep> picture;
    std::filesystem::path file;
    uint64_t size = 0;
    std::vector<uint8_t> digest;
};

/// The answer of an index query that found nothing.
inline constexpr uint64_t VLNotFound = UINT64_MAX;

/// The name of the exception the model raises when there is no memory for what it was asked to take.
inline constexpr const char* VLNotEnoughMemoryException = "Not enough memory";

/// Posted on the default centre when the curve colours or a display switch (the mesh wireframe) change; every
/// document and its editor panes redraw.
inline constexpr const char* VLDrawingContentDidChange = "VLDrawingContentDidChange";

/// Posted on the document's own centre, with the document as object, at the end of every `didChange`: views that
/// show model values (the inspector's fields and lists) refresh on it.
inline constexpr const char* VLDocumentDidChangeNotification = "VLDocumentDidChangeNotification";
/// Posted on the document's own centre, with the document as object, when another target (or none) became the
/// selected one.
inline constexpr const char* VLSelectedMorphTargetDidChangeNotification = "VLSelectedMorphTargetDidChangeNotification";
/// Posted on the document's notification centre (object: the document) whenever the editing time is set, so the
/// views that show it follow.
inline constexpr const char* VLDocumentEditingTimeDidChangeNotification = "VLDocumentEditingTimeDidChangeNotification";

/// One morph project: an ordered list of morph targets played one after the other in project time, the
/// target being edited, the render timebase (the frame rate), the editing time and time selection, the undo
/// manager of every model edit and a private notification centre for the model's own notifications.
///
/// Ownership: the document owns its targets (std::shared_ptr), its morpher and its image filter, and outlives
/// them; each target and the filter point back with a plain pointer, and so on down the chain target -> stack,
/// layer, transition, curve -> point -> track. A change anywhere climbs that chain to `didChange`.
///
/// The members are spread over files by concern: VLDocument.cpp (state, targets, selection, change
/// propagation), VLDocumentRenderSize.cpp, VLDocumentTime.cpp (editing time, selection, frame rates) and
/// VLDocumentPlayback.cpp. Main thread only, except `shouldStopMovie`, which an export worker reads.
class VLDocument {
public:
    /// One selected target on a 1/24 s render timebase, the zero editing time, a transparent white background
    /// that is not used, the placeholder picture's size as render size, kept proportional, the custom rate 25/600 and the output path "Morph.mov" in
    /// the movie folder of the defaults ("moviePath").
    VLDocument();
    ~VLDocument();
    VLDocument(const VLDocument&) = delete;
    VLDocument& operator=(const VLDocument&) = delete;

    /// Name of the package's type-and-creator file.
    static const char* pkgInfoName() { return "PkgInfo"; }

    NSUndoManager* undoManager() const { return undoManager_.get(); }
    /// The centre of the model's own notifications (curve states, stack animation, transition extents).
    NSNotificationCenter& notificationCenter() const { return *notificationCenter_; }
    /// The engine object that draws every preview, still and movie frame.
    const std::shared_ptr<PMMorpher>& morpher() const { return morpher_; }
    /// Replaces the morpher wholesale (the package reader of newer documents does); nullptr is refused.
    void setMorpher(std::shared_ptr<PMMorpher> morpher);
    VLImageFilter& filter() const { return *filter_; }
    /// nullptr is refused. The filter must have been made for this document.
    void setFilter(std::unique_ptr<VLImageFilter> filter);

    // ---- time ----
    const std::shared_ptr<YKTimebase>& renderTimebase() const { return renderTimebase_; }
    /// Takes a stored render timebase as it stands (the package reader), without undo and without moving the
    /// targets' times. Answers false and keeps the current one for a timebase that cannot time frames: none, a
    /// list, or a period that is not a positive ordinary time.
    bool setRenderTimebase(std::shared_ptr<YKTimebase> timebase);
    _YKTimeValue editingTime() const { return editingTime_; }
    /// A negative time becomes 0 (scale and kind kept); a time that the editing timebase does not hold moves
    /// to the legal time nearest to it. An undefined or infinitely late time changes nothing.
    void setEditingTime(_YKTimeValue time);
    double editingTimeInSeconds() const;
    /// Snaps to the editing timebase's nearest legal time.
    void setEditingTimeInSeconds(double seconds);
    /// The selected target's current timebase, or the render timebase when none is selected.
    std::shared_ptr<YKTimebase> editingTimebase() const;
    /// The selected target's current timebase offset, or the zero time.
    _YKTimeValue editingTimebaseOffset() const;
    /// The editing time carried into timebase `timebase`, whose origin lies at `offset` in project time.
    _YKTimeValue editingTimeInTimebase(const std::shared_ptr<YKTimebase>& timebase, _YKTimeValue offset) const;
    /// `time` (of the editing timebase) as the legal time of `timebase` at or below it; `time` itself when
    /// `timebase` is the editing timebase.
    _YKTimeValue convertEditingTime(_YKTimeValue time, const std::shared_ptr<YKTimebase>& timebase,
                                    _YKTimeValue offset) const;
    /// Re-snaps the editing time into the editing timebase and collapses the time selection onto it.
    void fixCurrentTime();
    /// The last legal render time before the total duration; the zero time when there is none (an empty
    /// project).
    _YKTimeValue lastFrameTime() const;
    /// Frames per second of the render timebase.
    double frameRate() const;
    void goToBeginning();
    void goToEnd();
    /// Nothing without a selected target.
    void goToNextKeyframe();
    void goToPreviousKeyframe();
    /// One legal time of the editing timebase further; past either end the editing time returns to zero.
    void goToNextFrame();
    void goToPreviousFrame();

    _YKTimeValue timeSelectionStart() const { return timeSelectionStart_; }
    _YKTimeValue timeSelectionStop() const { return timeSelectionStop_; }
    /// Plain stores, no check of order; a changed value posts VLDocumentTimeSelectionDidChangeNotification.
    void setTimeSelectionStart(_YKTimeValue time);
    void setTimeSelectionStop(_YKTimeValue time);
    /// Grows the current selection so that it reaches `time`.
    void extendTimeSelection(_YKTimeValue time);
    /// The selection becomes [start, stop], then grows to reach `time`.
    void extendTimeSelection(_YKTimeValue time, _YKTimeValue start, _YKTimeValue stop);

    /// Whether edits of a point insert keyframes (else they move the keyframe in force). On unless an explicit
    /// command turns it off.
    bool isRecording() const { return isRecording_; }
    void setIsRecording(bool recording) { isRecording_ = recording; }

    // ---- frame rates ----
    /// The index in `VLFrameRateNames()` of the render timebase's period; `VLCustomFrameRateIndex` when the
    /// period is none of the standard durations.
    uint32_t indexOfSelectedFrameRate() const;
    /// Replaces the render timebase by an unbounded periodic one of `period` and moves every target and the
    /// editing time onto it, as one undo step that puts every time back as it was (the steps before it stay).
    /// Answers false and changes nothing when the period is not a positive ordinary time.
    bool changeRenderFramePeriod(_YKTimeValue period);
    /// `changeRenderFramePeriod` with entry `index` of the standard durations, or with the custom rate
    /// (`reqDur` / `reqScale`) for `VLCustomFrameRateIndex`. False for any other index.
    bool changeRate(uint32_t index);
    /// Every target follows the replaced render timebase, then the editing time goes to the new timebase's
    /// legal time at or below it.
    void renderTimebaseChanged(const std::shared_ptr<YKTimebase>& oldTimebase);
    /// The custom rate: `reqDur` units of 1/`reqScale` s per frame.
    uint32_t reqScale() const { return reqScale_; }
    int64_t reqDur() const { return reqDur_; }
    /// Refuse (answer false, change nothing) a value that would give a frame of no duration: a scale of 0, a
    /// duration at or below 0 or beyond `VLMaximumCustomFrameDuration`.
    bool setReqScale(uint32_t scale);
    bool setReqDur(int64_t duration);
    /// Frames per second of the custom rate.
    float reqRate() const;
    /// Frames of whole milliseconds: `reqDur` = integer part of 1000 / rate, `reqScale` = 1000. A rate whose frame
    /// would last less than 1 ms (above 1000 per second), not at all or forever is refused (false, nothing
    /// changes).
    bool setReqRate(double rate);

    // ---- playback ----
    bool playing() const { return !playDataMustStop_; }
    /// Starting takes the editing time as the start and runs one step at once; stopping ends the chain of steps.
    void setPlaying(bool playing);
    void play() { setPlaying(!playing()); }
    /// One playback step: the editing time follows the clock, scaled by 2^playbackSpeed, looping to 0 past the
    /// end; the next step is scheduled on the clock 1 / frame rate later. Nothing while stopped.
    void incrementGlobalTime();
    /// Exponent of the playback speed: 0 real time, 1 double, -1 half speed.
    float playbackSpeed() const { return playbackSpeed_; }
    void setPlaybackSpeed(float exponent) { playbackSpeed_ = exponent; }
    /// The clock and timer playback runs on; the default reads the steady clock and has no timer (only the
    /// user interface has a run loop), so headless playback advances only when stepped.
    VLPlaybackClock& playbackClock() const { return *playbackClock_; }
    /// nullptr restores the default clock.
    void setPlaybackClock(std::shared_ptr<VLPlaybackClock> clock);

    // ---- render size ----
    /// Width and height of the rendered frames in whole pixels, at least 1 x 1 once set.
    int32_t renderWidth() const { return renderWidth_; }
    int32_t renderHeight() const { return renderHeight_; }
    NSSize renderSize() const { return NSSize{double(renderWidth_), double(renderHeight_)}; }
    /// Undoable in one step that gives back both sides. A width at or below 0 becomes 1; with the proportional
    /// size on, the height follows: width x old height / old width (truncated, at least 1; unchanged while the
    /// old width is unknown).
    void setRenderWidth(int32_t width);
    /// The mirror image of `setRenderWidth`.
    void setRenderHeight(int32_t height);
    /// The width, then the height, as one undo step. With the proportional size on, the second side recomputes
    /// the first.
    void setRenderWidthHeight(int32_t width, int32_t height);
    /// Both sides exactly (each at least 1), proportional size or not; one undo step. The readers use it.
    void setRenderSizeIgnoringProportion(int32_t width, int32_t height);
    /// Plain store of the truncated size, no undo (readers and tests).
    void setRenderSize(NSSize size);
    bool proportionalRenderSize() const { return proportionalRenderSize_; }
    void setProportionalRenderSize(bool proportional) { proportionalRenderSize_ = proportional; }
    /// Whether a real picture or movie has been loaded; the first one fixes the render size.
    bool srcImageSet() const { return srcImageSet_; }
    /// Undoable.
    void setSrcImageSet(bool set);
    /// The first real picture or movie fixes the render size to its native size (in the same undo step) and
    /// marks the source as set; answers whether it did. Later media leave the size alone.
    bool adoptRenderSizeOfFirstMedia(int32_t nativeWidth, int32_t nativeHeight);
    /// Whether a picture or movie of this size needs the user's decision before it joins: a first medium has
    /// been loaded and this one differs from the render size.
    bool mediaSizeNeedsDecision(NSSize size) const;
    /// The size the frames are drawn at in `context`: the render size, scaled down (aspect kept, not rounded) so
    /// that its longer side fits the square limit of the context's renderer (the software limit for a context of
    /// the software pool, else the hardware limit). Unchanged while the limit is not known (0).
    NSSize renderSizeForContext(const GLContext* context) const;
    /// The image the warp channel is drawn over: always the first.
    uint64_t textureIndexForWrapChannel() const { return 0; }

    // ---- targets ----
    const std::vector<std::shared_ptr<VLMorphTarget>>& morphTargets() const { return morphTargets_; }
    uint32_t countOfMorphTargets() const { return static_cast<uint32_t>(morphTargets_.size()); }
    /// Raises NSRangeException for an index outside the list.
    VLMorphTarget* objectInMorphTargetsAtIndex(uint32_t index) const;
    /// Undoable; the target joins this document and becomes the selected one.
    void insertObjectInMorphTargetsAtIndex(const std::shared_ptr<VLMorphTarget>& target, uint64_t index);
    /// Undoable; selects the target now at the index, or the one before when the last was removed.
    void removeObjectFromMorphTargetsAtIndex(uint64_t index);
    /// A new target at the end (undoable), selected.
    void addMorphTarget();
    /// Removes the selected target (undoable) when there are more than one; else nothing.
    void removeMorphTarget();
    bool canRemoveMorphTarget() const;
    /// `to` is an insertion index counted before the removal. Undoable; nothing for the indexes that move
    /// nothing or lie outside. The moved target becomes the selected one.
    void moveTargetFrom(int64_t from, int64_t to);
    /// Replaces the list as it stands, without undo: every target joins this document and the first is
    /// selected (the package reader). Null entries are refused with NSInvalidArgumentException.
    void setMorphTargets(const std::vector<std::shared_ptr<VLMorphTarget>>& targets);

    VLMorphTarget* selectedMorphTarget() const { return selectedMorphTarget_; }
    /// Nothing when already selected; nullptr selects nothing. The previous target drops its transition
    /// selection, and the editing time is snapped into the new editing timebase.
    void setSelectedMorphTarget(VLMorphTarget* target);
    /// The target at the index, or none for an index outside the list.
    void selectMorphTargetAtIndex(int32_t index);
    /// Nothing for a target that is not in the list (of another document, say).
    void selectMorphTarget(const VLMorphTarget* target);
    /// The index of the selected target; `VLNotFound` when none.
    uint64_t selectedMorphTargetIndex() const;
    void setSelectedMorphTargetIndex(uint64_t index);

    /// The sum of the durations of the targets before `target` (of all, when it is not in the list).
    _YKTimeValue startingTimeOfTarget(const VLMorphTarget* target) const;
    _YKTimeValue totalDuration() const;
    double totalDurationInSeconds() const;
    /// The first target in list order whose [start, end) holds `time`; nullptr when none.
    VLMorphTarget* morphTargetForTime(_YKTimeValue time) const;
    /// Where the editing time lies in the selected target (0 at its start, 1 at its end, unclamped); 0 without
    /// a selected target.
    float editingRatioForCurrentTarget() const;
    void invalidateTargetStartTimes();

    // ---- background ----
    bool usesBackgroundColor() const { return usesBackgroundColor_; }
    /// Undoable; redraws when it changes.
    void setUsesBackgroundColor(bool uses);
    /// Calibrated RGB.
    const std::shared_ptr<NSColor>& backgroundColor() const { return backgroundColor_; }
    /// Stored as calibrated RGB (undoable); nullptr is refused.
    void setBackgroundColor(const std::shared_ptr<NSColor>& color);

    // ---- OpenGL contexts and drawing (VLDocumentRendering.cpp) ----
    /// Makes the document's OpenGL contexts, once: the software context (CPU renderer) in the software pool;
    /// the hardware context, and the image filter's context sharing its objects, in the hardware pool (both on the
    /// CPU renderer too when the "VLForceSoftwareRendering" default is on, which `forcesSoftware` then answers);
    /// the render-size limit of each; and the transparency checker texture. Later calls do nothing; the other
    /// drawing calls set up on first use. Raises "bad software renderer attributes" when a context cannot be made
    /// (the document then has none).
    void setUpContexts();
    /// Makes a context for `setUpContexts`: with `shareWith`, one sharing that context's objects.
    using ContextMaker = std::function<std::shared_ptr<GLContext>(const GLPixelFormat&, const GLContext* shareWith)>;
    /// Who makes the hardware context and the image filter's context; nullptr (the default) makes offscreen EGL
    /// contexts. The document window sets its own before the contexts exist, so that the editor panes' contexts
    /// share the hardware context's objects. No effect once the contexts are set up.
    void setHardwareContextMaker(ContextMaker maker);
    const std::shared_ptr<GLContext>& softwareContext();
    const std::shared_ptr<GLContext>& hardwareContext();
    /// The image filter's context: it shares the hardware context's objects.
    const std::shared_ptr<GLContext>& filterContext();
    /// The format of the hardware context; the editor panes make their contexts with it and add them to the
    /// hardware pool.
    const GLPixelFormat& hardwarePixelFormat();
    PMContextPool& softwarePool() const;
    PMContextPool& hardwarePool() const;
    /// Largest frame each context draws: its maximum texture side in both components (0 x 0 before set-up).
    NSSize maxSoftwareRenderSize() const;
    NSSize maxHardwareRenderSize() const;
    /// Overrides a limit (tests exercise the size caps with small ones).
    void setMaxSoftwareRenderSize(NSSize size);
    void setMaxHardwareRenderSize(NSSize size);
    /// False when software rendering is forced; else whether the context belongs to the hardware pool.
    bool isHardwareContext(const GLContext* context) const;
    /// The GL_TEXTURE_2D (256 x 256 checker of grey 160 and 100 pixels, wrap repeat, nearest magnification) the
    /// editor panes draw repeated behind transparent pictures; it lives in the hardware context's share group.
    /// 0 when OpenGL gave no name.
    unsigned transparencyGridTexture() const;
    /// The software or hardware context drawing into an offscreen buffer of `size` (whole pixels; the buffer is
    /// kept while the size stays). Raises when the buffer cannot be made (a side below 1 or above the limit).
    GLContext& prepareSoftwareContextForSize(NSSize size);
    GLContext& prepareHardwareContextForSize(NSSize size);
    /// The image shown against the warp: the selected target's first image.
    std::shared_ptr<PMTexture> textureForWrapChannel() const;
    /// Draws the selected target's warp at the editing time into `context`: the image the other main editor
    /// shows (the first when neither or both show the warp) moved from its curves onto the warp stack's.
    void renderWarpImageInContext(GLContext& context);
    /// For a pane drawn before the warp and preview panes: starts meshing, on threads of their own, the warp
    /// renderWarpImageInContext will draw (when a main editor shows the warp) and the warps of the morph
    /// renderPreviewImageInContext will draw (when an editor shows the preview), so that those passes find their
    /// meshes made. Nothing when neither is shown, or when neither the model, the editing time, the selected
    /// target nor the render size changed since the last preparation or warp pass. Only a head start: the passes
    /// draw the same pixels with or without it, and build a mesh themselves when the model changed in between.
    void prepareEditorMeshesInContext(GLContext& context);
    /// Draws the morph at the editing time into `context`; nothing past the last target. With an image effect
    /// chosen it draws what the export writes: the frame made at the render size and run through the effect
    /// there, scaled over the render frame of the context's projection, so that an effect that blurs or moves
    /// pixels looks as it does in the export whatever the pane's size or zoom.
    void renderPreviewImageInContext(GLContext& context);
    /// One frame at `time` read back as R G B A bytes (premultiplied, top row first), drawn in the software
    /// context, through the image effect when one is chosen. A size beyond the hardware limit is replaced by the render
    /// size scaled into the software limit. nullptr when no target plays at `time`.
    std::shared_ptr<NSBitmapImageRep> computePreviewRepWithSize(NSSize size, _YKTimeValue time);
    /// The still of the editing time at the render size.
    std::shared_ptr<NSBitmapImageRep> computePreviewRep();

    // ---- media import (VLDocumentMediaImport.cpp) ----
    /// Opens a picture or movie file the user chose and hands it to `setImageWithImage` or `setMovieWithMovie`.
    /// A file that is neither is logged ("Could not open file: <path>", with the readers' own reasons), changes
    /// nothing and answers `failed`; so does a file there is not enough memory to read. A damaged picture that its
    /// decoder could fill in (a JPEG cut short) is taken, its decoder's account logged. *error and *warning then
    /// hold one sentence for the user from the string table, naming the file; never a reader's own words. A
    /// picture above 4096 pixels on a side is taken reduced to fit, and *notice then says so in one sentence naming
    /// the file and its new size (it is left empty otherwise).
    VLMediaImport importMediaFile(const std::filesystem::path& path, std::string* error = nullptr,
                                  std::string* warning = nullptr, std::string* notice = nullptr);
    /// A picture dropped or pasted as bytes (`typeHint` is the type its carrier named: "png", "jpeg", ...), read as
    /// the same bytes in a file would be and handed to `setImageWithImage`: bytes that cannot be read change
    /// nothing and answer `failed`; a damaged JPEG is taken. The sentences in *error and *warning are those of
    /// `importMediaFile`, naming the picture by `name` (the file name its carrier gave), or speaking of the dropped
    /// picture when `name` is empty; so is the sentence in *notice.
    VLMediaImport importPictureData(const std::vector<uint8_t>& bytes, std::string_view typeHint,
                                    const std::string& name = {}, std::string* error = nullptr,
                                    std::string* warning = nullptr, std::string* notice = nullptr);
    /// A picture (any bitmap; made alpha-first, its longer side at most 4096 pixels) for the selected target. Once
    /// a first medium fixed the render size, a picture of another size waits in the document and the answer is
    /// `needsPictureSizeDecision`: the user's choice comes back through `finishResizeSheet`. An empty bitmap
    /// raises "Unrecognized file type", a picture there is no memory to take VLNotEnoughMemoryException.
    /// `sourceName` is the name of the user's file it came from, which its texture keeps (VLTextureNames.h).
    VLMediaImport setImageWithImage(const std::shared_ptr<NSBitmapImageRep>& picture,
                                    const std::string& sourceName = {});
    /// A movie for the selected target; one of another size than the render size waits for `resizeSheetDidEnd`.
    /// `failed` (logged) when its first frame cannot be decoded.
    VLMediaImport setMovieWithMovie(const std::shared_ptr<QTMovie>& movie);
    /// The picture-size decision: tag 0 cancels (the picture keeps waiting); 1 adds the waiting picture
    /// stretched, 3 fitted, any other tag filled (cropped). Nothing without a waiting picture.
    void finishResizeSheet(int tag);
    /// The movie-size decision: any code but 0 adds the waiting movie (`added`); 0 leaves it waiting
    /// (`needsMovieSizeDecision`). A movie whose first frame cannot be decoded is let go and answers `failed`
    /// (logged), with the sentence of `importMediaFile` naming the file in *error; so does a call with no movie
    /// waiting, without a sentence.
    VLMediaImport resizeSheetDidEnd(int returnCode, std::string* error = nullptr);
    /// The picture and movie waiting for a decision; nullptr when none.
    const std::shared_ptr<NSBitmapImageRep>& droppedImage() const { return droppedImage_; }
    const std::shared_ptr<QTMovie>& droppedMovie() const { return droppedMovie_; }
    /// Puts a texture into the selected target, as one undo step: the first medium fixes the render size; a
    /// target still showing its placeholder has it replaced; otherwise the texture is added (and shown in the
    /// second editor, or the first when it is the only one) or, in replace mode with an index inside the
    /// images, replaces that image.
    void finishSetImage(const std::shared_ptr<PMTexture>& texture);
    /// The open panels' modes: adding resets the replace mode; replacing remembers the image to replace.
    void addImage();
    void replaceImage(uint64_t selectedTextureIndex);

    // ---- missing movies (VLDocumentMissingMovies.cpp) ----
    /// Attaches the movie at `path` to a missing movie texture, names the texture by it, and takes the texture off
    /// the missing list.
    /// False, with the reason in *error, when the movie cannot be opened (the texture stays missing) or the
    /// texture is not missing.
    bool relocateMissingTexture(const std::shared_ptr<PMTexture>& texture, const std::filesystem::path& path,
                                std::string* error = nullptr);
    /// Removes every missing movie texture from every target that holds it, registering no undo, and empties the
    /// list. A target left without any image gets its placeholder back.
    void removeMissingTextures();
    /// Movie textures whose movie the opened package named outside itself, as opposed to the movies it holds
    /// and the movies the user chose since (added, or found again when missing). A save copies a movie into the
    /// package from outside only when the user chose it: a document received from someone must never carry the
    /// user's own files away with it.
    void noteMovieNamedOutsidePackage(const std::shared_ptr<PMTexture>& texture);
    bool isMovieNamedOutsidePackage(const PMTexture& texture) const;

    // ---- change propagation ----
    /// Every change of stored content ends here: the editor panes need redisplay and the document counts as
    /// changed (so that closing it asks to save, also after the edits that register no undo). A change made while
    /// undo or redo runs is the undo manager's to account for: the mark follows its history.
    void didChange();
    /// What `didChange` does for the views (redisplay, the inspector's refresh, the editor meshes made again)
    /// without marking the document edited: a selection, the image an editor shows, or the redraw after an undo
    /// whose steps already told the document what they changed.
    void didChangeDisplay();
    /// Every view of the document draws again though nothing it shows changed in the model (a preference of how
    /// curves are drawn): no edit, no refresh of the editor meshes.
    void redrawViews();
    /// A target is about to change its texture list.
    void willChangeTextures() {}
    /// A target changed its texture list: its timebases may differ, so the editing time is snapped again.
    void didChangeTextures();
    /// A target's duration changed.
    void didChangeTT() { didChange(); }
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool needsDisplay) { needsDisplay_ = needsDisplay; }
    /// Whether the document holds changes not saved: the undo history stands elsewhere than where it stood at the
    /// last save, or content changed without an undo step at the state it stands at now.
    bool isDocumentEdited() const;
    /// The document as it stands is the saved one (after a save, a read, or at creation).
    void updateChangeCountCleared();
    /// The model's side of closing the window: playback stops and every movie texture lets its movie go.
    void windowWillClose();

    // ---- settings kept for the reader, the writer, the import and the export ----
    const std::string& outputPath() const { return outputPath_; }
    void setOutputPath(const std::string& path) { outputPath_ = path; }
    /// Movie textures whose movie could not be opened when the package was read.
    std::vector<std::shared_ptr<PMTexture>>& missingTextures() { return missingTextures_; }
    /// Picture files that could not be read when the package was read, kept by every save until replaced.
    std::vector<VLKeptPictureFile>& keptPictureFiles() { return keptPictureFiles_; }
    /// The kept file that `texture` still stands for; nullptr when it has none or shows another picture now.
    VLKeptPictureFile* keptPictureFileFor(const PMTexture& texture);
    /// The picture files of the package the document was read from or last saved as (see VLPackagePictureFile).
    std::vector<VLPackagePictureFile>& packagePictureFiles() { return packagePictureFiles_; }
    const std::string& actualFilename() const { return actualFilename_; }
    void setActualFilename(const std::string& filename) { actualFilename_ = filename; }
    int64_t selectedToolIndex() const { return selectedToolIndex_; }
    void setSelectedToolIndex(int64_t index) { selectedToolIndex_ = index; }
    bool isFullscreen() const { return isFullscreen_; }
    void setIsFullscreen(bool fullscreen) { isFullscreen_ = fullscreen; }
    bool isRendering() const { return isRendering_; }
    void setIsRendering(bool rendering) { isRendering_ = rendering; }
    /// Set by a reader that decoded legacy timing, which is converted once the read is done.
    bool needsTimebaseUpdate() const { return needsTimebaseUpdate_; }
    void setNeedsTimebaseUpdate(bool needs) { needsTimebaseUpdate_ = needs; }
    /// The stop request of a running export; any thread.
    bool shouldStopMovie() const { return shouldStopMovie_.load(); }
    void setShouldStopMovie(bool stop) { shouldStopMovie_.store(stop); }
    /// Image-sequence file format: 0 TIFF, any other value PNG.
    int32_t renderImageFormat() const { return renderImageFormat_; }
    void setRenderImageFormat(int32_t format) { renderImageFormat_ = format; }
    int32_t renderImageIndex() const { return renderImageIndex_; }
    void setRenderImageIndex(int32_t index) { renderImageIndex_ = index; }
    /// 3 image sequence, any other value a movie; 2 selects the second movie codec.
    int64_t renderOutputFormat() const { return renderOutputFormat_; }
    void setRenderOutputFormat(int64_t format) { renderOutputFormat_ = format; }
    bool rendersBackAndForth() const { return rendersBackAndForth_; }
    void setRendersBackAndForth(bool flag) { rendersBackAndForth_ = flag; }
    bool hasPartialRendering() const { return hasPartialRendering_; }
    /// Turning the partial export on starts it spanning the whole project (from 0 to the total duration), so the
    /// range the user then narrows is never a stale one from another length of project.
    void setHasPartialRendering(bool flag);
    bool hasMatteRendering() const { return hasMatteRendering_; }
    void setHasMatteRendering(bool flag) { hasMatteRendering_ = flag; }
    int32_t matteStackIndex() const { return matteStackIndex_; }
    void setMatteStackIndex(int32_t index) { matteStackIndex_ = index; }
    /// Partial export range in seconds.
    float renderFrom() const { return renderFrom_; }
    void setRenderFrom(float seconds) { renderFrom_ = seconds; }
    float renderTo() const { return renderTo_; }
    void setRenderTo(float seconds) { renderTo_ = seconds; }
    bool forcesSoftware() const { return forcesSoftware_; }
    void setForcesSoftware(bool flag) { forcesSoftware_ = flag; }
    bool useHardware() const { return useHardware_; }
    void setUseHardware(bool flag) { useHardware_ = flag; }
    bool copyMoviesIntoDocument() const { return copyMoviesIntoDocument_; }
    void setCopyMoviesIntoDocument(bool flag) { copyMoviesIntoDocument_ = flag; }
    /// How the pictures are named past "Z": as a new document names them, or as the package read said (its
    /// pictures keep the names the user knows them by). Saved with the document.
    VLPictureLettering pictureLettering() const { return pictureLettering_; }
    /// Every target names its stacks and transitions again.
    void setPictureLettering(VLPictureLettering lettering);
    /// 0 add a texture, 1 replace the texture at `toReplaceImageIndex`.
    int32_t imageOpenMode() const { return imageOpenMode_; }
    void setImageOpenMode(int32_t mode) { imageOpenMode_ = mode; }
    /// `VLNotFound` when none.
    uint64_t toReplaceImageIndex() const { return toReplaceImageIndex_; }
    void setToReplaceImageIndex(uint64_t index) { toReplaceImageIndex_ = index; }

private:
    void registerRenderSizeUndo();
    /// Registers the return to the render timebase and editing time in force now.
    void registerRenderTimebaseUndo();
    /// The undo of a frame-rate change: the timebase and editing time as they were (the targets' times come back
    /// through their own undo of the same step).
    void putBackRenderTimebase(const std::shared_ptr<YKTimebase>& timebase, _YKTimeValue editingTime);
    void storeRenderSize(int32_t width, int32_t height);
    void setBackgroundColorValue(const std::shared_ptr<NSColor>& color);

    std::unique_ptr<NSUndoManager> undoManager_;
    std::unique_ptr<NSNotificationCenter> notificationCenter_;
    std::shared_ptr<PMMorpher> morpher_;
    std::unique_ptr<VLImageFilter> filter_;
    std::shared_ptr<YKTimebase> renderTimebase_;
    std::shared_ptr<VLPlaybackClock> playbackClock_;
    /// Scheduled playback steps hold it weakly, to find out whether the document still exists.
    std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);
    NSNotificationObserverToken drawingContentObserver_;
    std::string outputPath_;
    std::string actualFilename_;
    std::vector<std::shared_ptr<PMTexture>> missingTextures_;
    std::vector<std::weak_ptr<PMTexture>> moviesNamedOutsidePackage_;
    std::vector<VLKeptPictureFile> keptPictureFiles_;
    std::vector<VLPackagePictureFile> packagePictureFiles_;

    _YKTimeValue editingTime_ = YKTimeValueZero;
    _YKTimeValue timeSelectionStart_ = YKTimeValueZero;
    _YKTimeValue timeSelectionStop_ = YKTimeValueZero;
    uint32_t reqScale_ = 600;
    int64_t reqDur_ = 25;
    float playbackSpeed_ = 0;
    bool playDataMustStop_ = true;
    float playDataStartPlayTime_ = 0;
    float playDataLastComputationTime_ = 0;
    double playDataPlayDate_ = 0;
    /// Counts the playback steps scheduled; a step that is not the last one scheduled ends its chain.
    uint64_t playbackStep_ = 0;

    bool isRecording_ = true;
    int32_t renderWidth_ = 0;
    int32_t renderHeight_ = 0;
    bool proportionalRenderSize_ = true;
    bool srcImageSet_ = false;

    std::vector<std::shared_ptr<VLMorphTarget>> morphTargets_;
    VLMorphTarget* selectedMorphTarget_ = nullptr;
    bool usesBackgroundColor_ = false;
    std::shared_ptr<NSColor> backgroundColor_;

    int64_t selectedToolIndex_ = 0;
    bool isFullscreen_ = false;
    bool isRendering_ = false;
    bool needsTimebaseUpdate_ = false;
    std::atomic<bool> shouldStopMovie_{false};
    int32_t renderImageFormat_ = 0;
    int32_t renderImageIndex_ = 0;
    int64_t renderOutputFormat_ = 0;
    bool rendersBackAndForth_ = false;
    bool hasPartialRendering_ = false;
    bool hasMatteRendering_ = false;
    int32_t matteStackIndex_ = 0;
    float renderFrom_ = 0;
    float renderTo_ = 0;
    bool forcesSoftware_ = false;
    bool useHardware_ = true;
    bool copyMoviesIntoDocument_ = false;
    VLPictureLettering pictureLettering_ = VLPictureLettering::afterZComesAA;
    int32_t imageOpenMode_ = 0;
    uint64_t toReplaceImageIndex_ = VLNotFound;
    std::shared_ptr<NSBitmapImageRep> droppedImage_;
    std::string droppedImageName_; // the user's file the waiting picture came from
    std::shared_ptr<QTMovie> droppedMovie_;

    bool needsDisplay_ = false;
    /// The undo manager's change token when the document was last saved, read or made.
    uint64_t savedChangeToken_ = 0;
    /// Change tokens of the states at which content changed outside undo and redo. An edit that registers its
    /// step first changes content at the step's own token, which undo leaves; an edit that registers nothing (or
    /// does so with registration off) leaves the state it was made at changed, and returning to it is no return
    /// to the saved content.
    std::set<uint64_t> changedStates_;
    /// Counts every model change (didChange), never cleared: tells whether the warp pass's inputs may differ.
    uint64_t modelGeneration_ = 0;
    /// What the editor panes' meshes were last made or prepared for; see prepareEditorMeshesInContext.
    struct MeshState {
        uint64_t generation = 0;
        int64_t timeValue = 0; ///< the editing time, field by field
        int32_t timeScale = 0;
        uint32_t timeSpecial = 0;
        const VLMorphTarget* target = nullptr;
        double renderWidth = 0;
        double renderHeight = 0;
        bool operator==(const MeshState&) const = default;
    };
    std::optional<MeshState> lastMeshState_;
    MeshState currentMeshState(GLContext& context);
    /// Draws, over the render frame of `pane`'s current projection, the frame an export writes of `target` at the
    /// editing time: the morph at `size` through the image effect, scaled. False, with nothing drawn, when that
    /// frame cannot be made.
    bool drawFrameThroughEffect(VLMorphTarget& target, NSSize size, GLContext& pane);
    std::unique_ptr<VLDocumentContexts> contexts_;
};
