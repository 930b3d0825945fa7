#pragma once
#include <cstdint>

class VLDocument;
class VLMorphTarget;

/// The key characters of the editor panes' commands (the user interface maps Backspace and Delete both to
/// VLEditorKeyDelete, and Ctrl+Tab to VLEditorKeyTab: Tab itself takes the keyboard on to the next control).
inline constexpr char32_t VLEditorKeyTab = 9;
inline constexpr char32_t VLEditorKeyEscape = 27;
inline constexpr char32_t VLEditorKeySpace = 32;
inline constexpr char32_t VLEditorKeyDelete = 127;

/// The stack of the other main editor: the one showing the channel of editor (editorID + 1) mod 2, so that
/// editors 0 and 1 name each other and editor 2 names editor 1; -1 when that editor shows the preview.
int64_t VLFriendEditorStack(const VLMorphTarget& target, int32_t editorID);

/// One key typed in editor pane `editorID`, on the document's selected target and the stack that pane shows:
/// VLEditorKeyTab fits the selected curves at once (without a selected curve it does nothing), Space starts or
/// stops playback, the lower-case letters a c d f s t u w x run the stack's curve and key actions over the time
/// selection (on the selected curves), Delete removes the selected point, else the selected curves (a step named
/// for one curve or for several). Each edit is one undo step. A command needing the pane's stack does
/// nothing in a pane showing the preview. Escape and every other character are not handled here; answers whether
/// the key was one of the commands.
bool VLPerformEditorKey(VLDocument& document, int32_t editorID, char32_t character);
