// Profile operations on the device data, the devices and the pages.
#include "profiles/profile_ops.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>

#include "keys/catalogue.h"
#include "profiles/button_name_file.h"
#include "profiles/profile_blob.h"
#include "profiles/profile_index.h"
#include "platform/log.h"
#include "settings/devar_settings.h"
#include "settings/device_data.h"
#include "settings/pointer.h"

namespace tavrix {
namespace {

static_assert(sizeof(CustomKeyColours) == kCustomKeyColourBytes, "the profiles keep every custom layer");

constexpr const char* kLightSliders[] = {"slider_cl", "slider_hx", "slider_RGB", "slider_ls", "slider_cx", "slider_mc"};
constexpr int kLightSliderReset = 4;
constexpr const char* kConfigList = "config_list";
constexpr const char* kListEdit = "list_edit";

uint8_t AtLeastOne(int value) { return static_cast<uint8_t>(value <= 0 ? 1 : std::min(value, 255)); }

DeviceChannel* ChannelOf(const ProfileUi& ui, DeviceKind kind) { return ui.channels[static_cast<size_t>(kind)]; }

template <class Fn>
void Hook(const ProfileUi& ui, Fn&& fn) {
    if (ui.hooks) fn(*ui.hooks);
}

// A file that could not be written is the save report's to tell; other results have a key.
void ShowOutcome(const ProfileUi& ui, const ProfileOutcome& out) {
    if (!ui.hooks) return;
    if (!out.file.empty()) {
        if (ui.hooks->fileWritten) ui.hooks->fileWritten(out.file, false);
    } else if (out.messageKey && ui.hooks->showMessage) {
        ui.hooks->showMessage(out.messageKey);
    }
}

// Saves the set and hands what came of it to the save report; nothing when there was nothing
// to write yet.
void SaveReported(const ProfileUi& ui, const ProfileSet& set) {
    std::string file;
    const int saved = SaveCurrentProfile(set, &file);
    if (saved != 0 && ui.hooks && ui.hooks->fileWritten) ui.hooks->fileWritten(file, saved == 1);
}

void Hide(ui::Window& window, const char* name) {
    ui::WithControl(window, name, [](ui::Control& c) { c.SetPosition(ui::Rect{}); });
}

size_t SetIndex(const ProfileSet& set) { return static_cast<size_t>(&set - kProfileSets); }

// The device data of a kind.
template <class Fn>
decltype(auto) WithDeviceData(DeviceKind kind, Fn&& fn) {
    if (kind == DeviceKind::Mouse) return fn(Devar());
    if (kind == DeviceKind::Keyboard) return fn(Keyboard());
    return fn(Mousepad());
}

// Fills the list with names; the program's own selection raises nothing.
void FillList(ProfileUi& ui, const ProfileSet& set, const std::vector<std::string>& names, int select) {
    ui::Control* list = ui.window ? ui.window->FindControl(set.listControl) : nullptr;
    if (!list) return;
    ui.quiet = true;
    list->RemoveAllItems();
    for (const auto& name : names) list->AddItem(name, name);
    if (select >= 0 && select < list->ItemCount()) list->SelectItem(select);
    ui.quiet = false;
}

// The entry shown is described like an applied one: its name and (when given, as read with
// the list) its program link.
void QuietSelect(ProfileUi& ui, const ProfileSet& set, int k, const ProfileLink* link) {
    ui::Control* list = ui.window ? ui.window->FindControl(set.listControl) : nullptr;
    if (!list || k < 0 || k >= list->ItemCount()) return;
    ui.quiet = true;
    list->SelectItem(k);
    ui.quiet = false;
    ui::WithControl(*ui.window, ProfileNameEdit(set), [&](ui::Control& c) { c.SetText(list->ItemUserData(k)); });
    if (link) ShowProfileLink(*ui.window, set, *link);
}

// The slider images the mouse device profile's side file remembers.
void ShowSideFileImages(ui::Window& window, const std::string& name) {
    const ButtonNameFile side(name);
    if (const char* image = ReportRateImage(UsbRateCode(side.UsbRate())))
        ui::WithControl(window, kReportRateImageControl, [&](ui::Control& c) { c.SetBkImage(image); });
    if (const int v = side.MouseSpeed(); v >= 0 && v <= 10) ShowPointerSliderImage(window, kPointerSpeedSlider, v);
    if (const int v = side.DoubleClick(); v >= 0 && v <= 10) ShowPointerSliderImage(window, kDoubleClickSlider, v);
}

// Marks the device's record for the next tick; a record that never came from a profile or
// from the device (a missing blob at start-up) is zeros and is not sent over its settings.
void MarkRecordDirty(DeviceKind kind) {
    WithDeviceData(kind, [](auto& data) {
        if (data.recordKnown) data.lightDirty = true;
    });
}

// The device writes a selection makes, from the device data; data the program does not know
// (a missing blob and nothing read yet) are not sent over the device's own. The writes go to
// the device's scheduler as one job, with a copy of the bytes as they are now.
void WriteToDevice(ProfileUi& ui, const ProfileSet& set) {
    DeviceChannel* channel = ChannelOf(ui, set.kind);
    if (set.profileClass != ProfileClass::Keys) MarkRecordDirty(set.kind);
    if (!channel) return;
    if (set.kind == DeviceKind::Mouse) {
        const DevarData& d = Devar();
        const bool record = set.profileClass == ProfileClass::Device && d.recordKnown;
        const bool keys = set.profileClass != ProfileClass::Light && d.keysKnown;
        if (!record && !keys) return;
        RunDeviceWork(ui.hooks, set.kind, channel,
                      [record, keys, slot0 = d.slots[0], table = d.keyTableSet[0]](DeviceChannel& c) {
                          int result = kResultOk;
                          if (record) result = c.WriteSettings(slot0.data(), static_cast<uint8_t>(kDevarRecordSize), 0);
                          if (keys) {
                              const int written = c.WriteKeyTable(table.data(), 0);
                              if (!record) result = written;
                          }
                          return result;
                      });
    } else if (set.kind == DeviceKind::Keyboard) {
        if (set.profileClass != ProfileClass::Light && Keyboard().keysKnown && KeyTableFitsKeyboard(Keyboard()))
            RunDeviceWork(ui.hooks, set.kind, channel, [table = Keyboard().keyTableSet[0]](DeviceChannel& c) {
                return c.WriteKeyTable(table.data(), 0);
            });
    }
}

// The page side of a selection, on the UI thread.
void RefreshPages(ProfileUi& ui, const ProfileSet& set, const std::string& name) {
    if (!ui.window) return;
    ui::Window& w = *ui.window;
    if (set.kind == DeviceKind::Mouse && set.profileClass != ProfileClass::Keys && ui.hooks)
        ShowDevarSettings(*ChannelOf(ui, DeviceKind::Mouse), ui.window, *ui.hooks);
    if (set.kind == DeviceKind::Mouse && set.profileClass == ProfileClass::Device) {
        if (PointerSpeed() > 0)
            ui::WithControl(w, kPointSpeedSlider,
                            [](ui::Control& c) { c.SetValue(PointSpeedSliderPosition(PointerSpeed())); });
        for (const char* slider : kLightSliders)
            ui::WithControl(w, slider, [](ui::Control& c) { c.SetValue(kLightSliderReset); });
        ShowSideFileImages(w, name);
    } else if (set.kind == DeviceKind::Mouse && set.profileClass == ProfileClass::Light) {
        ui::WithControl(w, kPointSpeedSlider, [](ui::Control& c) { c.SetValue(PointerSpeed() / 2); });
        ShowWheelLines(w, WheelLines());
    } else if (set.profileClass == ProfileClass::Keys) {
        const char* tab = set.kind == DeviceKind::Mouse ? "ms_tab_function" : "kb_tab_function";
        ui::WithControl(w, tab, [&](ui::Control& c) {
            if (!c.Visible()) return;
            if (set.kind == DeviceKind::Mouse) c.SetVisible(false);
            c.SetEnabled(false);
        });
    }
    Hook(ui, [&](const SettingsHooks& h) {
        if (set.profileClass != ProfileClass::Keys && h.refreshLightPage) h.refreshLightPage(set.kind);
        if (set.kind == DeviceKind::Mouse && set.profileClass != ProfileClass::Light && h.refreshButtonLabels)
            h.refreshButtonLabels(0);
    });
}

// A mouse light profile brings the wheel lines, which go to the desktop. The pointer speed of
// a mouse device profile is the desktop's own (read when it was loaded): applying it would
// change nothing but the rounding, so the desktop is left alone. Values still 0 are not known.
void ApplyPointerOfSet(const ProfileSet& set) {
    if (set.kind != DeviceKind::Mouse || set.profileClass != ProfileClass::Light) return;
    if (WheelLines() > 0) ApplyWheelLines();
}

// What a set's payload holds, part by part: which data of the device, where, how long. Every
// function that composes, takes, completes or sends a payload reads these tables.
enum class PayloadPart : uint8_t {
    KeyTable,       // key table slot 0
    Record,         // settings slot 0, the current record brought into it
    SyncLight,      // bytes 0-3 of the keyboard's sync record
    CustomColours,  // the keyboard's custom colour layers
};

struct PayloadSpan {
    PayloadPart part;
    size_t offset;
    size_t size;
};

struct PayloadLayout {
    std::array<PayloadSpan, 4> spans;
    size_t count;

    constexpr std::span<const PayloadSpan> Spans() const { return {spans.data(), count}; }
    constexpr const PayloadSpan* Find(PayloadPart part) const {
        for (const PayloadSpan& span : Spans())
            if (span.part == part) return &span;
        return nullptr;
    }
};

constexpr PayloadSpan KeyTableAt(size_t offset) { return {PayloadPart::KeyTable, offset, kKeyTableBytes}; }
constexpr PayloadSpan RecordAt(size_t offset) { return {PayloadPart::Record, offset, kSettingsRecordBytes}; }
constexpr PayloadSpan SyncAt(size_t offset) { return {PayloadPart::SyncLight, offset, kSyncLightBytes}; }
constexpr PayloadSpan CustomAt(size_t offset) { return {PayloadPart::CustomColours, offset, kCustomKeyColourBytes}; }

// By position in kProfileSets.
constexpr PayloadLayout kPayloadLayouts[] = {
    {{KeyTableAt(0), RecordAt(kKeyTableBytes)}, 2},  // mouse device
    {{RecordAt(0)}, 1},                              // mouse light
    {{KeyTableAt(0)}, 1},                            // mouse keys
    {{KeyTableAt(0), RecordAt(kKeyTableBytes), SyncAt(kKeyTableBytes + kSettingsRecordBytes),
      CustomAt(kKeyTableBytes + kSettingsRecordBytes + kSyncLightBytes)},
     4},  // keyboard device
    {{RecordAt(0), SyncAt(kSettingsRecordBytes), CustomAt(kSettingsRecordBytes + kSyncLightBytes)},
     3},                   // keyboard light
    {{KeyTableAt(0)}, 1},  // keyboard keys
    {{RecordAt(0)}, 1},    // mousepad light
};
static_assert(std::size(kPayloadLayouts) == std::size(kProfileSets));

// Each layout covers its set's payload from the first byte to the last, without gaps.
constexpr bool LayoutsCoverTheirPayloads() {
    for (size_t i = 0; i < std::size(kProfileSets); ++i) {
        size_t end = 0;
        for (const PayloadSpan& span : kPayloadLayouts[i].Spans()) {
            if (span.offset != end) return false;
            end += span.size;
        }
        if (end != kProfileSets[i].payloadBytes) return false;
    }
    return true;
}
static_assert(LayoutsCoverTheirPayloads());

// A set holds the parts its class names: device profiles key table and light data, light
// profiles the light data, key profiles the key table; the keyboard's light data go with its
// synchronised light bytes and custom colours.
constexpr bool LayoutsHoldTheirClassesParts() {
    for (size_t i = 0; i < std::size(kProfileSets); ++i) {
        const ProfileSet& set = kProfileSets[i];
        const PayloadLayout& layout = kPayloadLayouts[i];
        const bool light = set.profileClass != ProfileClass::Keys;
        const bool extras = light && set.kind == DeviceKind::Keyboard;
        if ((layout.Find(PayloadPart::KeyTable) != nullptr) != (set.profileClass != ProfileClass::Light)) return false;
        if ((layout.Find(PayloadPart::Record) != nullptr) != light) return false;
        if ((layout.Find(PayloadPart::SyncLight) != nullptr) != extras) return false;
        if ((layout.Find(PayloadPart::CustomColours) != nullptr) != extras) return false;
    }
    return true;
}
static_assert(LayoutsHoldTheirClassesParts());

const PayloadLayout& LayoutOf(const ProfileSet& set) { return kPayloadLayouts[SetIndex(set)]; }

// Where a part of a payload lives in the device data, and the flag telling that the program
// knows it (from a profile or from the device).
struct PartData {
    uint8_t* bytes;
    std::atomic<bool>* known;
};
PartData DataOf(DeviceKind kind, PayloadPart part) {
    return WithDeviceData(kind, [part](auto& d) -> PartData {
        switch (part) {
        case PayloadPart::KeyTable:
            if constexpr (requires { d.keyTableSet; }) return {d.keyTableSet[0].data(), &d.keysKnown};
            break;
        case PayloadPart::Record: return {d.slots[0].data(), &d.recordKnown};
        case PayloadPart::SyncLight:
            if constexpr (requires { d.sync; }) return {d.sync.data(), &d.lightExtrasKnown};
            break;
        case PayloadPart::CustomColours:
            if constexpr (requires { d.customColours; }) return {d.customColours[0].data(), &d.lightExtrasKnown};
            break;
        }
        return {nullptr, nullptr};
    });
}

// Byte ranges of a set's payload the device data do not know yet.
std::vector<PayloadSpan> UnknownParts(const ProfileSet& set) {
    std::vector<PayloadSpan> parts;
    for (const PayloadSpan& span : LayoutOf(set).Spans())
        if (!DataOf(set.kind, span.part).known->load()) parts.push_back(span);
    return parts;
}

// The applied profile of each set, by position in kProfileSets.
struct AppliedNames {
    std::mutex lock;
    std::array<AppliedProfile, std::size(kProfileSets)> names;
};
AppliedNames& Applied() {
    static AppliedNames applied;
    return applied;
}

// Key tables and keyboard models. A profile's key table was made for one keyboard model; a
// keyboard of another model never receives it. A default the program put there is replaced
// by the attached keyboard's own default; a table the user made for another model stays in
// its file, and the keyboard keeps its own keys.

bool IsFactoryTableOf(const uint8_t* table, uint16_t productId) {
    if (!FindKeyboardModel(productId)) return false;
    const KeyTableBytes factory = FactoryKeyboardKeyTable(productId);
    return std::equal(factory.begin(), factory.end(), table);
}

// The model whose untouched default the table is, 0 when none. With its model known, the
// table must be marked as that model's default and still hold it; without (files of older
// versions), holding any keyboard model's default counts.
uint16_t UntouchedDefaultOf(const uint8_t* table, const KeyTableModel& made) {
    if (made.productId) return made.isDefault && IsFactoryTableOf(table, made.productId) ? made.productId : 0;
    for (const DeviceModel& m : kDeviceModels)
        if (m.kind == DeviceKind::Keyboard && IsFactoryTableOf(table, m.productId)) return m.productId;
    return 0;
}

enum class KeyFit : uint8_t {
    Fits,            // made for the attached keyboard (or nothing to tell): sent as it is
    ForeignDefault,  // another model's untouched default: the keyboard's own default instead
    Foreign,         // the user's table for another model: not sent, the keyboard keeps its keys
};

struct KeyPlan {
    KeyFit fit = KeyFit::Fits;
    KeyTableModel model;  // the model of the table the device data take
};

KeyPlan PlanKeys(const uint8_t* table, const KeyTableModel& made, uint16_t attached) {
    if (!FindKeyboardModel(attached) || made.productId == attached) return {KeyFit::Fits, made};
    const uint16_t untouched = UntouchedDefaultOf(table, made);
    if (untouched == attached) return {KeyFit::Fits, {attached, true}};
    if (untouched) return {KeyFit::ForeignDefault, {attached, true}};
    // A table of an older version that is no default was most likely made on this keyboard.
    if (!made.productId) return {KeyFit::Fits, {attached, false}};
    return {KeyFit::Foreign, {attached, false}};
}

// The keyboard's key count of entries into table (the rest zeros), by `read` once the data
// size is set from its information block. False, table unchanged, when any step fails.
template <class Read>
bool ReadKeyboardTable(DeviceChannel& channel, KeyTable& table, Read read) {
    std::array<uint8_t, kDeviceInfoBlockSize> info{};
    if (channel.ReadDeviceInfo(info.data()) != kResultOk) return false;
    const uint32_t size = static_cast<uint32_t>(kKeyEntrySize * info[kInfoKeyCount]);
    if (size == 0 || channel.SetDataSize(size) != kResultOk) return false;
    KeyTable got{};
    if (read(got.data()) != kResultOk) return false;
    table = got;
    return true;
}

// Fits the key table at the head of a keyboard payload to the attached keyboard: its own
// default read from it (the device table's for its model when it does not give it), or the
// keys it holds. Device traffic on the keyboard's channel; the plan's fit tells what to send.
KeyPlan FitKeysToKeyboard(DeviceChannel& channel, const KeyTableModel& made, std::vector<uint8_t>& payload) {
    const uint16_t attached = Keyboard().attachedProduct.load();
    KeyPlan plan = PlanKeys(payload.data(), made, attached);
    KeyTable table{};
    if (plan.fit == KeyFit::ForeignDefault) {
        const KeyTableBytes factory = FactoryKeyboardKeyTable(attached);
        std::copy(factory.begin(), factory.end(), table.begin());
        ReadKeyboardTable(channel, table, [&](uint8_t* to) { return channel.ReadDefaultKeyTable(to); });
    } else if (plan.fit == KeyFit::Foreign) {
        // Keys that cannot be read stay what they were, with the model they were made for: the
        // device data then hold a table that is never sent to this keyboard.
        if (!ReadKeyboardTable(channel, table, [&](uint8_t* to) { return channel.ReadKeyTable(to, 0); })) {
            plan.model = made;
            return plan;
        }
    } else {
        return plan;
    }
    std::copy(table.begin(), table.end(), payload.begin());
    return plan;
}

// The set's blob of entry `name` takes the attached keyboard's default key table (the rest as
// the file holds it now), and its index the model; only the model for a table kept as it was.
// made is the model the index held for the entry when it was read.
void StoreFittedKeys(const ProfileSet& set, int k, const std::string& name, const KeyPlan& plan,
                     const std::vector<uint8_t>& payload, const KeyTableModel& made) {
    if (plan.fit == KeyFit::ForeignDefault) {
        std::vector<uint8_t> stored;
        if (LoadNamedPayload(set, name, stored) != kBlobRead) return;
        std::copy_n(payload.begin(), kKeyTableBytes, stored.begin());
        const std::string path = ProfileBlobPath(set, name);
        if (path.empty() || !WriteProfileBlob(path, stored.data(), stored.size(), set.kindCode)) return;
    }
    if (plan.fit != KeyFit::Foreign && made != plan.model) WriteProfileKeyModel(set, k, plan.model);
}

// The first entry of the set named exactly name; -1 when none is.
int EntryNamed(const IniFile& index, const ProfileSet& set, const std::string& name) {
    const std::vector<std::string> names = ProfileNames(index, set);
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

// The model the key table the device data hold was made for goes into the index beside the
// saved blob; marked as a default only while the table still is that model's default.
void StoreSavedKeyModel(ProfileIndex& index, const ProfileSet& set, const std::string& name) {
    const KeyboardData& d = Keyboard();
    if (!set.keyModelSection || !d.keysKnown) return;
    KeyTableModel model = KeyTableModelOf(d);
    model.isDefault = model.isDefault && IsFactoryTableOf(d.keyTableSet[0].data(), model.productId);
    const int k = EntryNamed(index.Values(), set, name);
    if (k >= 0) index.Change([&](IniFile& file) { return SetProfileKeyModel(file, set, k, model); });
}

// ProfileSaveTarget on the index as read.
std::string SaveTargetIn(const IniFile& index, const ProfileSet& set) {
    const std::string selected = ProfileName(index, set, SelectedProfile(index, set));
    const AppliedProfile applied = AppliedProfileOf(set);
    if (applied.name.empty()) return selected;
    if (EntryNamed(index, set, applied.name) >= 0) return applied.name;
    // The index changed outside the program. The user's own profile is the stored selection
    // still (renamed, say); a linked program's is not, and is saved nowhere.
    if (!applied.linked) return selected;
    LogDebug("profile: %s%s is no profile of %s any more, not saved", applied.name.c_str(), set.extension,
             set.indexFile);
    return std::string();
}

const ProfileSet& ArrivalSet(DeviceKind kind) {
    return kind == DeviceKind::Mouse      ? kMouseDeviceSet
           : kind == DeviceKind::Keyboard ? kKeyboardDeviceSet
                                          : kMousepadLightSet;
}

}  // namespace

int WriteProfileToDevice(DeviceChannel& channel, const ProfileSet& set, const std::vector<uint8_t>& payload) {
    if (payload.size() < set.payloadBytes) return kResultWriteFailed;
    const PayloadLayout& layout = LayoutOf(set);
    const PayloadSpan* keys = layout.Find(PayloadPart::KeyTable);
    const PayloadSpan* light = layout.Find(PayloadPart::Record);
    if (set.kind == DeviceKind::Mouse) {
        int sent = kResultOk;
        if (light) {
            sent = channel.WriteSettings(payload.data() + light->offset, static_cast<uint8_t>(kDevarRecordSize), 0);
            if (DeviceSilent(sent)) return sent;
        }
        if (keys) {
            const int written = channel.WriteKeyTable(payload.data() + keys->offset, 0);
            if (!light) return written;
        }
        return sent;
    }
    if (keys) {
        // The key table is as long as this keyboard says: ask it before writing.
        std::array<uint8_t, kDeviceInfoBlockSize> info{};
        const int asked = channel.ReadDeviceInfo(info.data());
        if (DeviceSilent(asked)) return asked;
        int written = asked;
        if (asked == kResultOk) {
            written = channel.SetDataSize(static_cast<uint32_t>(kKeyEntrySize * info[kInfoKeyCount]));
            if (written == kResultOk) written = channel.WriteKeyTable(payload.data() + keys->offset, 0);
        }
        if (!light || DeviceSilent(written)) return written;
    }
    if (!light) return kResultOk;
    std::array<uint8_t, kFrameDataSize> record{};
    std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(light->offset), kLightRecordSize, record.begin());
    // The keyboard's record goes to its active slot 0.
    if (set.kind == DeviceKind::Keyboard) record[0] = 0;
    return channel.WriteSettings(record.data(), static_cast<uint8_t>(record.size()), 0);
}

std::vector<uint8_t> ComposeProfilePayload(const ProfileSet& set) {
    std::vector<uint8_t> p(set.payloadBytes, 0);
    for (const PayloadSpan& span : LayoutOf(set).Spans()) {
        if (span.part == PayloadPart::Record) {
            WithDeviceData(set.kind,
                           [](auto& d) { std::copy(d.current.begin(), d.current.end(), d.slots[0].begin()); });
            if (set.kind == DeviceKind::Mouse && set.profileClass == ProfileClass::Device) {
                DevarData& d = Devar();
                d.slots[0][kDevarPointerSpeed] = static_cast<uint8_t>(PointerSpeed().load());
                d.slots[0][kDevarWheelLines] = static_cast<uint8_t>(WheelLines().load());
            }
        }
        std::memcpy(p.data() + span.offset, DataOf(set.kind, span.part).bytes, span.size);
    }
    return p;
}

void TakeProfilePayload(const ProfileSet& set, const uint8_t* payload, size_t size, bool desktopPointer) {
    std::vector<uint8_t> p(set.payloadBytes, 0);
    std::memcpy(p.data(), payload, std::min(size, p.size()));
    const PayloadLayout& layout = LayoutOf(set);
    for (const PayloadSpan& span : layout.Spans())
        std::memcpy(DataOf(set.kind, span.part).bytes, p.data() + span.offset, span.size);
    for (const PayloadSpan& span : layout.Spans()) *DataOf(set.kind, span.part).known = true;
    if (!layout.Find(PayloadPart::Record)) return;
    WithDeviceData(set.kind, [](auto& d) { std::copy_n(d.slots[0].begin(), d.current.size(), d.current.begin()); });
    if (set.kind != DeviceKind::Mouse) return;
    if (set.profileClass == ProfileClass::Light) {
        PointerSpeed() = AtLeastOne(Devar().slots[0][kDevarPointerSpeed]);
        WheelLines() = AtLeastOne(Devar().slots[0][kDevarWheelLines]);
    } else if (desktopPointer) {
        TakeDesktopPointerValues();
    }
}

AppliedProfile AppliedProfileOf(const ProfileSet& set) {
    AppliedNames& applied = Applied();
    const std::lock_guard<std::mutex> hold(applied.lock);
    return applied.names[SetIndex(set)];
}

void SetAppliedProfile(const ProfileSet& set, AppliedProfile profile) {
    AppliedNames& applied = Applied();
    const std::lock_guard<std::mutex> hold(applied.lock);
    AppliedProfile& to = applied.names[SetIndex(set)];
    profile.generation = to.generation + 1;
    to = std::move(profile);
}

void ForgetAppliedProfiles() {
    AppliedNames& applied = Applied();
    const std::lock_guard<std::mutex> hold(applied.lock);
    for (AppliedProfile& profile : applied.names) profile = AppliedProfile{{}, false, profile.generation + 1};
}

std::string ProfileSaveTarget(const ProfileSet& set) {
    return SaveTargetIn(ProfileIndex(set.kind, ProfileIndex::Use::Read).Values(), set);
}

ButtonNameFile AppliedSideFile() { return ButtonNameFile(ProfileSaveTarget(kMouseDeviceSet)); }

int LoadProfile(const ProfileSet& set, int k) {
    std::vector<uint8_t> payload;
    KeyTableModel keyModel;
    const int result = LoadProfilePayload(set, k, payload, &keyModel);
    if (result == kBlobRead) {
        TakeProfilePayload(set, payload.data(), payload.size());
        if (set.keyModelSection) SetKeyTableModel(Keyboard(), keyModel);
    }
    return result;
}

int SaveCurrentProfile(const ProfileSet& set, std::string* file) {
    if (file) file->clear();
    // The name is read and its blob written as one, so that another writer's rename cannot
    // come between them.
    ProfileIndex index(set.kind);
    if (!index.Held()) {
        if (file) *file = index.Path();
        return kProfileWriteFailed;
    }
    const std::string target = SaveTargetIn(index.Values(), set);
    if (target.empty()) return 0;
    std::vector<uint8_t> payload = ComposeProfilePayload(set);
    if (const std::vector<PayloadSpan> unknown = UnknownParts(set); !unknown.empty()) {
        std::vector<uint8_t> stored;
        if (LoadNamedPayload(set, target, stored) != kBlobRead) {
            LogDebug("profile: %s of %s not saved, the program does not know all of it yet", set.extension,
                     set.indexFile);
            return 0;
        }
        for (const PayloadSpan& part : unknown)
            std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(part.offset), part.size,
                        payload.begin() + static_cast<std::ptrdiff_t>(part.offset));
    }
    const int saved = SaveNamedPayload(set, target, payload.data(), payload.size(), file);
    if (saved == kProfileOk) StoreSavedKeyModel(index, set, target);
    return saved == kProfileOk ? 1 : saved;
}

const char* ProfileControlPrefix(const ProfileSet& set) {
    static const char* const kPrefixes[] = {"ms_device", "ms_deng", "ms_key", "kb_device",
                                            "kb_deng",   "kb_key",  "mp_deng"};
    static_assert(std::size(kPrefixes) == std::size(kProfileSets));
    return kPrefixes[SetIndex(set)];
}

std::string ProfileNameEdit(const ProfileSet& set) {
    return std::string(ProfileControlPrefix(set)) + "_profile_name_edit";
}

void ShowProfileLink(ui::Window& window, const ProfileSet& set, const ProfileLink& link) {
    const std::string prefix = ProfileControlPrefix(set);
    // Nothing reacts to the check box: links are kept in the index file, not set here.
    if (link.flag == 0) {
        ui::WithControl(window, prefix + "_profile_link_check", [](ui::Control& c) { c.SetChecked(false); });
        return;
    }
    ui::WithControl(window, prefix + "_profile_link_edit", [&](ui::Control& c) { c.SetText(link.programName); });
    ui::WithControl(window, prefix + "_profile_link_check", [](ui::Control& c) { c.SetChecked(true); });
    ui::WithControl(window, prefix + "_profile_link_name_hor", [](ui::Control& c) { c.SetVisible(true); });
}

void PrepareProfileSets(ProfileUi& ui) {
    ForgetAppliedProfiles();
    const bool single = Keyboard().keyboardKind == kKeyboardKindSingleColour;
    for (const PreparedSet& prepared : PrepareProfileSetsAtStart(ui.installFolder, single)) {
        const ProfileSet& set = *prepared.set;
        const ProfileOutcome& out = prepared.outcome;
        ShowOutcome(ui, out);
        const int remembered = std::clamp(out.remembered, 0, std::max(0, static_cast<int>(out.names.size()) - 1));
        FillList(ui, set, out.names, out.names.empty() ? -1 : remembered);
        if (out.names.empty()) continue;
        QuietSelect(ui, set, remembered, &out.link);
        // The mouse device profile is applied now; the others when their device arrives.
        if (&set == &kMouseDeviceSet) SelectProfile(ui, set);
    }
}

void SelectProfile(ProfileUi& ui, const ProfileSet& set, bool storeSelection) {
    ui::Control* list = ui.window ? ui.window->FindControl(set.listControl) : nullptr;
    if (!list) return;
    const int k = list->SelectedIndex();
    if (k < 0) return;
    const std::string name = list->ItemUserData(k);
    ui.applied[SetIndex(set)] = k;
    ui::WithControl(*ui.window, ProfileNameEdit(set), [&](ui::Control& c) { c.SetText(name); });
    ProfileOutcome out = SelectProfileFiles(set, k, storeSelection);
    // From here on the device data are this profile's, also where its blob could not be read
    // (they are then saved into it).
    SetAppliedProfile(set, {out.name, !storeSelection});
    ShowProfileLink(*ui.window, set, out.link);
    if (out.result == kBlobRead) {
        KeyTableModel keyModel;
        if (set.keyModelSection) {
            keyModel = out.keyModel;
            DeviceChannel* keyboard = ChannelOf(ui, DeviceKind::Keyboard);
            if (keyboard && keyboard->IsConnected()) {
                const KeyPlan plan = FitKeysToKeyboard(*keyboard, keyModel, out.payload);
                StoreFittedKeys(set, k, out.name, plan, out.payload, out.keyModel);
                keyModel = plan.model;
            }
        }
        TakeProfilePayload(set, out.payload.data(), out.payload.size());
        if (set.keyModelSection) SetKeyTableModel(Keyboard(), keyModel);
    }
    ApplyPointerOfSet(set);
    RefreshPages(ui, set, name);
    WriteToDevice(ui, set);
}

void RefillProfileList(ProfileUi& ui, const ProfileSet& set) { RefillProfileList(ui, set, ReadProfileNames(set)); }

void RefillProfileList(ProfileUi& ui, const ProfileSet& set, const std::vector<std::string>& names) {
    ui::Control* list = ui.window ? ui.window->FindControl(set.listControl) : nullptr;
    if (!list) return;
    FillList(ui, set, names, list->SelectedIndex());
}

int ProfileEntryCount(const ProfileUi& ui, const ProfileSet& set) {
    const ui::Control* list = ui.window ? ui.window->FindControl(set.listControl) : nullptr;
    return list ? list->ItemCount() : -1;
}

void SelectProfileEntry(ProfileUi& ui, const ProfileSet& set, int k) {
    ui::Control* list = ui.window ? ui.window->FindControl(set.listControl) : nullptr;
    if (!list || k < 0 || k >= list->ItemCount() || list->SelectedIndex() == k) return;
    QuietSelect(ui, set, k, nullptr);  // the selection shows the link it reads
    SelectProfile(ui, set, false);
}

void PickProfile(ProfileUi& ui, const ProfileSet& set, int k) {
    ui::Control* list = ui.window ? ui.window->FindControl(set.listControl) : nullptr;
    if (!list || k < 0 || k >= list->ItemCount() || ui.applied[SetIndex(set)] == k) return;
    if (list->SelectedIndex() != k) {
        list->SelectItem(k);  // its selection event applies it
        return;
    }
    SelectProfile(ui, set);
}

void SelectOnArrival(ProfileUi& ui, DeviceKind kind) {
    const ProfileSet& set = ArrivalSet(kind);
    const AppliedProfile applied = AppliedProfileOf(set);
    int k = 0;
    bool linked = false;
    ProfileOutcome out;
    {
        // The index is read once for the whole choice, and held until the selection is stored
        // and the blob read; the device traffic comes after.
        ProfileIndex index(set.kind);
        const int count = ProfileCount(index.Values(), set);
        if (count <= 0) return;
        const int remembered = std::clamp(SelectedProfile(index.Values(), set), 0, count - 1);
        // A profile applied for the linked program in front is the one the device data hold
        // and the pages show: the device gets that one, and the user's choice stays stored.
        k = remembered;
        if (applied.linked) {
            if (const int entry = EntryNamed(index.Values(), set, applied.name); entry >= 0) k = entry;
        }
        linked = k != remembered;
        out = SelectProfileFiles(index, set, k, !linked);
    }
    // The device gets the blob straight from the payload; the device data, which the UI
    // thread owns, take it there. Until then the device's full read saves nothing.
    DeviceChannel* channel = ChannelOf(ui, kind);
    std::atomic<bool>& pending = ui.arrivalPending[static_cast<size_t>(kind)];
    pending = true;
    // A keyboard gets a key table made for its model only; the light record goes out alone
    // when it keeps its own keys.
    KeyPlan keys;
    if (set.keyModelSection) {
        keys.model = out.keyModel;
        if (out.result == kBlobRead && channel) keys = FitKeysToKeyboard(*channel, keys.model, out.payload);
    }
    bool recordSent = false;
    if (out.result == kBlobRead && channel) {
        if (keys.fit == KeyFit::Foreign) {
            const size_t lightAt = LayoutOf(set).Find(PayloadPart::Record)->offset;
            const std::vector<uint8_t> light(out.payload.begin() + static_cast<std::ptrdiff_t>(lightAt),
                                             out.payload.end());
            recordSent = WriteProfileToDevice(*channel, kKeyboardLightSet, light) == kResultOk;
        } else {
            recordSent = WriteProfileToDevice(*channel, set, out.payload) == kResultOk;
        }
    }
    if (!ui.post) {
        pending = false;
        return;
    }
    // The other sets of this device, whose parts overlap this one's (a device profile holds
    // the key table and the light record): one selected while this arrival was on its way is
    // newer, and keeps its parts in the device data.
    std::array<unsigned, std::size(kProfileSets)> generations{};
    for (size_t i = 0; i < std::size(kProfileSets); ++i) generations[i] = AppliedProfileOf(kProfileSets[i]).generation;
    ui.post([&ui, &set, &pending, k, linked, recordSent, keys, generations, generation = applied.generation,
             out = std::move(out)] {
        if (AppliedProfileOf(set).generation != generation) {
            // A selection on the UI thread (a linked program's profile, a user's pick) came
            // while this one was on its way: the newer one stays, and the device, which got
            // this one, gets it again.
            WriteToDevice(ui, set);
            pending = false;
            return;
        }
        const bool read = out.result == kBlobRead;
        std::vector<std::pair<const ProfileSet*, std::vector<uint8_t>>> newer;
        for (size_t i = 0; i < std::size(kProfileSets); ++i) {
            const ProfileSet& other = kProfileSets[i];
            if (&other != &set && other.kind == set.kind && AppliedProfileOf(other).generation != generations[i])
                newer.emplace_back(&other, ComposeProfilePayload(other));
        }
        const KeyTableModel modelBefore = KeyTableModelOf(Keyboard());
        bool newerKeys = false;
        if (read) TakeProfilePayload(set, out.payload.data(), out.payload.size());
        for (const auto& [other, parts] : newer) {
            if (read) TakeProfilePayload(*other, parts.data(), parts.size(), false);
            newerKeys = newerKeys || LayoutOf(*other).Find(PayloadPart::KeyTable) != nullptr;
        }
        if (read && set.keyModelSection && newerKeys) SetKeyTableModel(Keyboard(), modelBefore);
        if (read && set.keyModelSection) {
            if (!newerKeys) SetKeyTableModel(Keyboard(), keys.model);
            StoreFittedKeys(set, k, out.name, keys, out.payload, out.keyModel);
        }
        ui.applied[SetIndex(set)] = k;
        SetAppliedProfile(set, {out.name, linked});
        QuietSelect(ui, set, k, &out.link);
        RefreshPages(ui, set, out.name);
        // Without a blob the device gets what the program holds, as a selection sends it.
        if (!read)
            WriteToDevice(ui, set);
        else if (!recordSent)
            MarkRecordDirty(set.kind);
        pending = false;
    });
}

void CreateDevarProfile(ProfileUi& ui) {
    const ProfileOutcome out = CreateProfile(kMouseDeviceSet, ui.installFolder);
    ui::Control* list = ui.window ? ui.window->FindControl(kConfigList) : nullptr;
    const int current = list ? list->SelectedIndex() : -1;
    FillList(ui, kMouseDeviceSet, out.names, current);
    ShowOutcome(ui, out);
    if (out.result == kProfileOk && list && out.select >= 0) list->SelectItem(out.select);
}

void FinishRenameDevarProfile(ProfileUi& ui) {
    if (ui.renaming < 0 || !ui.window) return;
    const int k = ui.renaming;
    ui.renaming = -1;
    std::string text;
    ui::WithControl(*ui.window, kListEdit, [&](ui::Control& c) { text = c.Text(); });
    Hide(*ui.window, kListEdit);
    const ProfileOutcome out = RenameProfile(kMouseDeviceSet, k, text);
    ShowOutcome(ui, out);
    if (out.result != kProfileOk) return;
    // The device data go on being this profile's under its new name.
    if (AppliedProfile applied = AppliedProfileOf(kMouseDeviceSet);
        !out.previous.empty() && applied.name == out.previous) {
        applied.name = out.name;
        SetAppliedProfile(kMouseDeviceSet, std::move(applied));
    }
    ui::Control* list = ui.window->FindControl(kConfigList);
    FillList(ui, kMouseDeviceSet, out.names, list ? list->SelectedIndex() : -1);
    if (list && list->SelectedIndex() == k)
        ui::WithControl(*ui.window, ProfileNameEdit(kMouseDeviceSet), [&](ui::Control& c) { c.SetText(out.name); });
}

void CopyDevarProfile(ProfileUi& ui) {
    ui::Control* list = ui.window ? ui.window->FindControl(kConfigList) : nullptr;
    if (!list || list->SelectedIndex() < 0) return;
    const int current = list->SelectedIndex();
    const ProfileOutcome out = CopyProfile(kMouseDeviceSet, current);
    ShowOutcome(ui, out);
    if (out.result == kProfileOk) FillList(ui, kMouseDeviceSet, out.names, current);
}

void DeleteDevarProfile(ProfileUi& ui) {
    ui::Control* list = ui.window ? ui.window->FindControl(kConfigList) : nullptr;
    if (!list || list->ItemCount() <= 1 || list->SelectedIndex() < 0) return;
    const ProfileOutcome out = DeleteProfile(kMouseDeviceSet, list->SelectedIndex());
    ShowOutcome(ui, out);
    if (out.result != kProfileOk) return;
    FillList(ui, kMouseDeviceSet, out.names, -1);
    if (out.select >= 0) list->SelectItem(out.select);  // raises the selection, which applies it
}

void RestoreDevarDefaults(ProfileUi& ui) {
    ui::Control* list = ui.window ? ui.window->FindControl(kConfigList) : nullptr;
    const int selected = list ? list->SelectedIndex() : -1;
    const ProfileOutcome out = RestoreDevarDefaultFiles(ui.installFolder, std::max(selected, 0),
                                                        static_cast<uint8_t>(PointerSpeed().load()),
                                                        static_cast<uint8_t>(WheelLines().load()));
    ShowOutcome(ui, out);
    if (out.result != kProfileOk) return;
    // The steps of the restore in their order: the defaults taken (the program's pointer values
    // kept), saved, then the pointer values and the report rate reset and both sets saved.
    TakeProfilePayload(kMouseDeviceSet, out.payload.data(), out.payload.size(), false);
    SaveReported(ui, kMouseDeviceSet);
    PointerSpeed() = kRestoredPointerSpeed;
    WheelLines() = kRestoredWheelLines;
    ApplyPointerSpeed();
    ApplyWheelLines();
    DevarData& d = Devar();
    d.lightDirty = true;
    d.rateToggle = false;
    d.current[kDevarReportRate] = kRestoredRateCode;
    d.slots[0][kDevarReportRate] = kRestoredRateCode;
    if (kRestoresDoubleClick) {
        DoubleClickTime() = kRestoredDoubleClickTime;
        ApplyDoubleClickTime();
    }
    if (DeviceChannel* mouse = ChannelOf(ui, DeviceKind::Mouse)) {
        const int slot = std::min<int>(d.current[0], static_cast<int>(kSlotCount) - 1);
        const auto address = static_cast<uint16_t>(slot * static_cast<int>(kSettingsSlotSize) + kDevarReportRate);
        RunDeviceWork(ui.hooks, DeviceKind::Mouse, mouse, [address, table = d.keyTableSet[0]](DeviceChannel& c) {
            const uint8_t rate = kRestoredRateCode;
            const int result = c.WriteSettings(&rate, 1, address);
            c.WriteKeyTable(table.data(), 0);
            return result;
        });
    }
    if (ui.window) {
        ui::Window& w = *ui.window;
        ui::WithControl(w, kPointerSpeedSlider, [](ui::Control& c) { c.SetValue(kRestoredMouseSpeedSlider); });
        ShowPointerSliderImage(w, kPointerSpeedSlider, kRestoredMouseSpeedSlider);
        ShowWheelLines(w, kRestoredWheelLines);
        ui::WithControl(w, kReportRateImageControl,
                        [](ui::Control& c) { c.SetBkImage(ReportRateImage(kRestoredRateCode)); });
        if (kRestoresDoubleClick) {
            ui::WithControl(w, kDoubleClickSlider, [](ui::Control& c) { c.SetValue(kRestoredDoubleClickSlider); });
            ShowPointerSliderImage(w, kDoubleClickSlider, kRestoredDoubleClickSlider);
        }
        for (int b = kFirstNamedButton; b <= kLastNamedButton; ++b)
            ui::WithControl(w, "devar_key_" + std::to_string(b),
                            [&](ui::Control& c) { c.SetText(kRestoredButtonNames[b - kFirstNamedButton]); });
        for (const char* slider : kLightSliders)
            ui::WithControl(w, slider, [](ui::Control& c) { c.SetValue(kLightSliderReset); });
    }
    SaveReported(ui, kMouseLightSet);
    SaveReported(ui, kMouseDeviceSet);
    if (ui.hooks) ShowDevarSettings(*ChannelOf(ui, DeviceKind::Mouse), ui.window, *ui.hooks);
}

}  // namespace tavrix
