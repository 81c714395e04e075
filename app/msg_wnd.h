// The message box every part of the program speaks to the user through, the about window
// and the colour palette dialog.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/ui.h"

namespace tavrix::app {

// A modal message box centred on its owner. `text` is a language key when textIsKey is set.
// 1 when the user confirmed, 0 otherwise. An empty title or text keeps the layout's own.
int ShowMessage(ui::Window* owner, std::string_view title, std::string_view text, bool textIsKey);
// A notice, which only tells: as ShowMessage without a title and with no "Cancel" (there is
// nothing to cancel); 1 when confirmed, 0 when closed.
int ShowNotice(ui::Window* owner, std::string_view text, bool textIsKey);
// As ShowMessage; with autoClose the box closes by itself after 500 ms with 0.
int ShowTimedMessage(bool autoClose, ui::Window* owner, std::string_view title, std::string_view text, bool textIsKey);
// As ShowMessage, the text being the language text of `key` with its "%s" replaced by
// `argument` (a file's path, say); MessageShown knows the box by the key too.
int ShowMessageWith(ui::Window* owner, std::string_view key, std::string_view argument);
// Whether a message box showing this text (or key) is open now.
bool MessageShown(std::string_view text);
// The message box open now, or null (scripts act inside it).
ui::Window* OpenMessageBox();

// Where a window of this size goes when asked for x, y: as near as it can while lying wholly
// inside the area (its top-left corner when it is larger than the area).
ui::Rect PlaceInside(int x, int y, int width, int height, const ui::Rect& area);

// The colours of the palette dialog's presets "ms_dpi_color_png_0" … "_29".
extern const ui::Argb kPalettePresets[30];

// The palette dialog, modal, starting on `initial`: 1 with *chosen set when confirmed,
// 2 when closed or cancelled.
int PickColour(ui::Window* owner, ui::Argb initial, ui::Argb* chosen);

// The about window, modeless; it stays until the user closes it. `about` is its one owner
// (the main window's member): an open one comes to the front, a closed one is made anew.
void OpenAbout(ui::Window& mainWindow, std::unique_ptr<ui::Window>& about);

}  // namespace tavrix::app
