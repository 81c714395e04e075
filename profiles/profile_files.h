// The file halves of the profile operations, without user interface or device I/O.
//
// Start-up, load, save and select for every set; new, rename, copy, delete and restore
// defaults for the mouse device list. Each operation changes the files and hands back what a
// list, a message box or a device page needs (names, the entry to select, a message key,
// the payload to put into the device data). The list of a set shows the index's names in
// index order, so entry k is profile k.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/button_name_file.h"
#include "profiles/profile_index.h"
#include "profiles/profile_set.h"

namespace tavrix {

// Results of the operations. 1 and -1 are the default blob's read result.
constexpr int kProfileOk = 0;
constexpr int kProfileDefaultMissing = 1;   // default blob missing: "message_text_8"
constexpr int kProfileDefaultDamaged = -1;  // default blob with a wrong magic: "message_text_9"
constexpr int kProfileNameEmpty = -2;       // rename to an empty name: "profile_name_empty"
constexpr int kProfileNameUnsafe = -3;      // not usable as a file name: "profile_name_invalid"
constexpr int kProfileNameTaken = -4;       // another entry has it: "profile_name_taken"
constexpr int kProfileLastOne = -5;         // the last profile is not deleted; nothing shown
constexpr int kProfileNoEntry = -6;         // k is not an entry of the list
constexpr int kProfileListFull = -7;        // kMaxProfileCount entries already
constexpr int kProfileWriteFailed = -8;     // a file could not be written: "profile_save_failed"

// The language key of the message box for a result; null when nothing is shown.
const char* ProfileMessageKey(int result);

// What an operation hands back.
struct ProfileOutcome {
    int result = kProfileOk;
    const char* messageKey = nullptr;  // ProfileMessageKey(result)
    std::vector<std::string> names;    // the list's entries afterwards
    int select = -1;                   // the entry to select now (which applies it); -1 none
    std::string name;                  // the profile made, renamed, copied or selected
    std::string previous;              // rename: the entry's name before
    std::vector<uint8_t> payload;      // the payload loaded (select, restore)
    ProfileLink link;                  // select: the link display of the entry
    KeyTableModel keyModel;            // select: the model the entry's key table was made for
    int remembered = 0;                // start-up: the stored selection (not checked against the list)
    std::string file;                  // kProfileWriteFailed: the file that could not be written
};

// A name the user may give a profile: a safe file name (no separators, "..", control
// characters, at most 200 bytes, not empty) that also does not start with '.' (hidden files,
// and the temporary files of atomic writes, start so) or with or end in a blank (the index
// file would trim it and lose the blob).
bool IsSafeProfileName(std::string_view name);

// LoadProfile's file half: zeroes payload to the set's size and reads blob k into it.
// 0 read, 1 missing (debug text "配置文件丢失"), -1 wrong magic ("配置文件格式错误").
// *keyModel (when given) takes the model the entry's key table was made for.
int LoadProfilePayload(const ProfileSet& set, int k, std::vector<uint8_t>& payload, KeyTableModel* keyModel = nullptr);
// The same for the profile of that name.
int LoadNamedPayload(const ProfileSet& set, const std::string& name, std::vector<uint8_t>& payload);

// SaveCurrentProfile's file half: writes payload (cut or zero-filled to the set's size) as
// the blob of the set's selected profile, both read with the default "0" (with no profiles
// that is the blob "0" + extension). kProfileOk, kProfileNameUnsafe or kProfileWriteFailed;
// *file (when given) names the blob written or not, see SelectedBlobFile.
int SaveProfilePayload(const ProfileSet& set, const uint8_t* payload, size_t size, std::string* file = nullptr);
// The same into the blob of the profile of that name.
int SaveNamedPayload(const ProfileSet& set, const std::string& name, const uint8_t* payload, size_t size,
                     std::string* file = nullptr);
// The blob SaveProfilePayload writes for the set, in file: kProfileOk; kProfileNameUnsafe
// when the selected name cannot be a file name, kProfileWriteFailed without a data folder
// (file then shows the folder, the name and the extension, for a message; nothing is ever
// written there).
int SelectedBlobFile(const ProfileSet& set, std::string& file);

// SelectProfile's file half for entry k: stores k as selected (unless storeSelection is false:
// a profile applied for a linked program leaves the user's choice alone), reads the link
// display and loads blob k. result is the load's (0, 1, -1); on 1 and -1 payload holds zeros
// and the caller keeps its data and applies it all the same. A linked profile whose program
// path has no separator is still loaded (link.pathWithoutSeparator tells the caller).
ProfileOutcome SelectProfileFiles(const ProfileSet& set, int k, bool storeSelection = true);
// The same on an index the caller has read (and, to store the selection, holds).
ProfileOutcome SelectProfileFiles(ProfileIndex& index, const ProfileSet& set, int k, bool storeSelection);

// PrepareProfileSet's file half. With profiles in the index: their names, and for the mouse
// device set the stored selection as the entry to select (0 when it lies past the list).
// Without: "profile1" is made from the set's default blob in installFolder (for the keyboard
// sets the single-colour keyboard's when asked), its whole payload, and stored as count 1,
// link "0" = "0", name "0" = "profile1", select 0, and for the keyboard key tables the model
// the default was made for (an untouched default); the mouse device set then selects it. A
// blob "profile1" left without an index is kept rather than overwritten. A missing or
// damaged default gives 1 or -1 with its message and writes nothing. The mouse light and key
// sets have no default: without profiles their list stays empty.
ProfileOutcome PrepareProfileSet(const ProfileSet& set, const std::string& installFolder,
                                 bool singleColourKeyboard = false);

// The start-up order: keyboard device, light and keys, mouse device, mousepad light. A
// keyboard set whose default fails ends the keyboard's preparation; the other kinds go on.
struct PreparedSet {
    const ProfileSet* set;
    ProfileOutcome outcome;
};
std::vector<PreparedSet> PrepareProfileSetsAtStart(const std::string& installFolder, bool singleColourKeyboard = false);

// CreateDevarProfile's file half (works for any set with a default). The name is "profileN"
// with N = entries + 1, counted on while an entry has that name ignoring case. The entry is
// stored (count, name, link "0", the default's keyboard model) and its blob copied from the
// default; select is the new entry. With the default missing or damaged the entry and its
// keys stay without a blob (result 1 or -1 with the message), as the next save of a selected
// profile writes one.
// Leftover files of that name from earlier profiles (blob, and for the mouse device set the
// ButtonNameFile) are removed: they belong to no entry.
ProfileOutcome CreateProfile(const ProfileSet& set, const std::string& installFolder,
                             bool singleColourKeyboard = false);

// RenameDevarProfile's file half: entry k becomes newName (blanks around it dropped).
// Refused, with nothing changed: an empty name, an unsafe one, and a name another entry has
// (ignoring case). The blob follows the name; a change of case only keeps the blob as it
// is. The blob is copied before the index changes and the old one removed after, so a
// failure or a crash never leaves the profile without its data, and a blob still named by
// another entry is never removed. The ButtonNameFile keeps its old name (the profile
// starts without one under the new name).
ProfileOutcome RenameProfile(const ProfileSet& set, int k, std::string_view newName);

// CopyDevarProfile's file half: a new last entry "<name>_copy", or "<name>_copy2",
// "_copy3"... when an entry has that name, with a copy of entry k's blob and link "0". The
// selection does not change (select is -1); the ButtonNameFile is not copied.
ProfileOutcome CopyProfile(const ProfileSet& set, int k);

// DeleteDevarProfile's file half: refused for the last profile. Removes entry k from the
// index (see RemoveProfileFromIndex) and stores the new last entry as selected, then deletes
// its blob and, for the mouse device set, its ButtonNameFile, unless another entry still
// has the same name. select is the new last entry, which the caller selects and applies.
ProfileOutcome DeleteProfile(const ProfileSet& set, int k);

// What restoring the mouse defaults sets besides the payload: the ButtonNameFile of the
// selected entry gets MOUSESPEED "5", USBRATE (1000 Hz, "4"; the reduced variant 500 Hz, "2")
// and these six names for buttons 2-7 in KEYNAME; DBCLICK is left alone, but the reduced
// variant sets it to "5".
constexpr int kRestoredMouseSpeedSlider = 5;  // slider image "velka/6.png"
constexpr int kRestoredPointerSpeed = 10;     // the slider x 2, applied to the desktop
constexpr int kRestoredWheelLines = 3;
constexpr uint8_t kRestoredRateCode = kReducedVariant ? 2 : 3;  // the rate byte sent: 500 or 1000 Hz
constexpr int kRestoredUsbRate = StoredUsbRate(kRestoredRateCode);
constexpr bool kRestoresDoubleClick = kReducedVariant;
constexpr int kRestoredDoubleClickSlider = 5;  // slider image "velka/6.png"
constexpr int kRestoredDoubleClickTime = 600;  // ms: 100 x slider + 100, applied to the desktop
inline constexpr const char* kRestoredButtonNames[6] = {"Middle Click", "Right Click", "Forward",
                                                        "Backward",     "DPI Loop",    "DPI-"};

// RestoreDevarDefaults' file half. Reads "msdevicedefault.config" from installFolder (1 or
// -1 with its message, nothing changed); writes it, with the restored pointer speed and
// wheel lines in its record, as the blob of entry listSelected of the mouse device set (the
// entry the list shows and the device data hold, which a linked program may have made differ
// from the stored selection) and its record as the blob of the mouse light set's selected
// profile (the saves the restore ends with; the light blob keeps in its pointer bytes the
// program's values from before the restore, lightPointerSpeed and lightWheelLines, as the
// restore's first save put them there); writes the ButtonNameFile of entry listSelected too. payload is what the
// caller copies into the device data, as a load of the mouse device set does.
ProfileOutcome RestoreDevarDefaultFiles(const std::string& installFolder, int listSelected, uint8_t lightPointerSpeed,
                                        uint8_t lightWheelLines);

}  // namespace tavrix
