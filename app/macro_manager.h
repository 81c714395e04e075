// CmarcoManagerDialog: the macro manager ("marco.xml"), where the mouse's macros are created,
// recorded, edited, renamed and deleted; every change is saved to the library at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "macros/macro_editor.h"
#include "macros/macro_library.h"
#include "ui/ui.h"

namespace tavrix::app {

class CmarcoManagerDialog {
public:
    CmarcoManagerDialog(ui::Window* owner, MacroLibraryPaths paths);
    ~CmarcoManagerDialog();
    // Runs the dialog modally; returns the close code. After it, Saved() tells whether the
    // library changed (the pages refresh their lists then).
    int Run();
    bool Saved() const { return m_saved; }
    // The tick count the recorder measures delays with (tests replace it).
    std::function<uint64_t()> clock;

private:
    void OnNotify(const ui::Notification& n);
    void OnMessage(int message, int64_t wParam, int64_t lParam);
    void Fill();
    void LoadSelected();
    void ShowActions();
    void Save();
    void Refuse(EditRefusal refusal);
    void NewMacro();
    void DeleteMacro();
    void ToggleRecording();
    void StopRecording(bool save);
    // Selects the last recorded action and shows the list.
    void ShowRecorded();
    void BeginRename(int row);
    void FinishRename();
    void ShowContextMenu();
    void HideContextMenu();
    // The macro selected in the name list shown, recording stopped.
    void SelectMacro();
    // After an edit of the actions: refused, or shown and saved.
    void Edited(EditRefusal refusal);
    // The key and delay dialogs' insertions.
    void InsertKeyStroke();
    void InsertDelay();
    std::vector<std::string> Names() const;
    std::string ActionRowText(const MacroAction& action) const;

    ui::Window* m_owner;
    MacroLibraryPaths m_paths;
    std::unique_ptr<ui::Window> m_window;
    MacroEditModel m_model;
    MacroRecorder m_recorder;
    int m_renameRow = -1;
    std::string m_oldName;
    bool m_saved = false;
    bool m_filling = false;
};

}  // namespace tavrix::app
