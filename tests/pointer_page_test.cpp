// The pointer panels on the real skin: sliders, wheel buttons, modes and the wheel edit,
// driven through their Qt widgets and routed through the notification tables.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "platform/pointer_settings.h"
#include "settings/pointer.h"
#include "tests/support/gui_test_base.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace tavrix {
namespace {

using ui::qt::QtToolkit;

class PointerPageTest : public testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        SetPointerSettingsBackend(recording);
        hooks.saveMouseLightProfile = [this] { calls.push_back("light"); };
        hooks.saveMouseDeviceProfile = [this] { calls.push_back("device"); };
        hooks.storeSliderPosition = [this](int section, int position) {
            calls.push_back(std::string(kPointerSectionNames[section]) + "=" + std::to_string(position));
        };
        window = Toolkit().CreateWindow("Devar_pointer.xml", nullptr);
        ASSERT_NE(window, nullptr);
        // The page's rows act on this window with these hooks; rows of other pages find
        // nothing of theirs to act on.
        routes.window = window.get();
        routes.pointer = &hooks;
        window->SetNotifyHandler([this](ui::Window&, const ui::Notification& n) { app::Dispatch(routes, n); });
    }

    void TearDown() override {
        WaitForPointerApplies();
        SetPointerSettingsBackend(nullptr);
        PointerSpeed().store(0);
        DoubleClickTime().store(0);
        WheelLines().store(0);
    }

    QWidget* Widget(const char* name) {
        auto* c = dynamic_cast<ui::qt::ControlBase*>(window->FindControl(name));
        return c ? c->Widget() : nullptr;
    }
    QSlider* Slider(const char* name) { return qobject_cast<QSlider*>(Widget(name)); }
    QAbstractButton* Button(const char* name) { return qobject_cast<QAbstractButton*>(Widget(name)); }
    QLineEdit* Edit() { return qobject_cast<QLineEdit*>(Widget(kWheelEdit)); }

    // Types text into the wheel edit as key presses, replacing what it shows.
    void Type(const std::string& text) {
        Edit()->selectAll();
        for (char ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(ch)));
            QCoreApplication::sendEvent(Edit(), &press);
        }
    }
    void LeaveEdit() {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(Edit(), &out);
    }
    // Resets the recorded calls and the backend, leaving the page as it is.
    void Forget() {
        WaitForPointerApplies();
        calls.clear();
        recording = std::make_shared<RecordingPointerSettings>();
        SetPointerSettingsBackend(recording);
    }

    std::shared_ptr<RecordingPointerSettings> recording = std::make_shared<RecordingPointerSettings>();
    PointerHooks hooks;
    std::vector<std::string> calls;
    std::unique_ptr<ui::Window> window;
    app::RouteTarget routes;
};

// Guards the skin contract: every control the handlers address is there with its kind, and
// the sliders have the ranges the conversions assume.
TEST_F(PointerPageTest, SkinHasTheControls) {
    const struct {
        const char* name;
        ui::ControlKind kind;
    } controls[] = {{"devar_speed", ui::ControlKind::VerticalLayout},
                    {"db_click_speed", ui::ControlKind::VerticalLayout},
                    {"gunlun_speed", ui::ControlKind::VerticalLayout},
                    {kPointerSpeedSlider, ui::ControlKind::Slider},
                    {kPointSpeedSlider, ui::ControlKind::Slider},
                    {kDoubleClickSlider, ui::ControlKind::Slider},
                    {kWheelRowOption, ui::ControlKind::Option},
                    {kWheelScreenOption, ui::ControlKind::Option},
                    {kWheelUpButton, ui::ControlKind::Button},
                    {kWheelDownButton, ui::ControlKind::Button},
                    {kWheelEdit, ui::ControlKind::Edit}};
    for (const auto& c : controls) {
        ui::Control* control = window->FindControl(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->Kind(), c.kind) << c.name;
    }
    const struct {
        const char* name;
        int maximum;
    } ranges[] = {{kPointerSpeedSlider, 10}, {kPointSpeedSlider, 9}, {kDoubleClickSlider, 10}};
    for (const auto& r : ranges) {
        EXPECT_EQ(window->FindControl(r.name)->Minimum(), 0) << r.name;
        EXPECT_EQ(window->FindControl(r.name)->Maximum(), r.maximum) << r.name;
    }
    EXPECT_TRUE(window->FindControl(kWheelRowOption)->Checked());
}

// Guards the slider conversions and their side effects: the applied value with its
// correction, the stored position, the "velka/N.png" image, and light-then-device saves.
TEST_F(PointerPageTest, SliderEdgeCases) {
    const struct {
        const char* slider;
        int position;
        bool doubleClick;
        int applied;
        const char* stored;  // null: no position kept
        const char* image;   // null: no image set
    } cases[] = {
        {kPointerSpeedSlider, 0, false, 1, "MOUSESPEED=0", "velka/1.png"},
        {kPointerSpeedSlider, 10, false, 20, "MOUSESPEED=10", "velka/11.png"},
        {kPointerSpeedSlider, 5, false, 10, "MOUSESPEED=5", "velka/6.png"},
        {kPointSpeedSlider, 4, false, 10, nullptr, nullptr},
        {kPointSpeedSlider, 0, false, 2, nullptr, nullptr},
        {kPointSpeedSlider, 9, false, 20, nullptr, nullptr},
        {kDoubleClickSlider, 10, true, 1000, "DBCLICK=10", "velka/11.png"},
        {kDoubleClickSlider, 0, true, 100, "DBCLICK=0", "velka/1.png"},
        {kDoubleClickSlider, 4, true, 500, "DBCLICK=4", "velka/5.png"},
    };
    for (const auto& c : cases) {
        Forget();
        QSlider* slider = Slider(c.slider);
        ASSERT_NE(slider, nullptr) << c.slider;
        if (c.slider == std::string(kPointSpeedSlider)) {
            // Dragging: "movevaluechanged" while the handle is held.
            slider->setValue(c.position == 0 ? 1 : 0);
            slider->setSliderDown(true);
            slider->setSliderPosition(c.position);
            slider->setSliderDown(false);
        } else {
            slider->setValue(c.position == 0 ? 1 : 0);
            Forget();
            slider->setValue(c.position);
        }
        WaitForPointerApplies();
        const std::string what = std::string(c.slider) + " at " + std::to_string(c.position);
        EXPECT_EQ(c.doubleClick ? recording->DoubleClickTime() : recording->PointerSpeed(), c.applied) << what;
        EXPECT_EQ((c.doubleClick ? DoubleClickTime() : PointerSpeed()).load(), c.applied) << what;
        std::vector<std::string> expected;
        if (c.stored) expected.push_back(c.stored);
        expected.push_back("light");
        expected.push_back("device");
        EXPECT_EQ(calls, expected) << what;
        if (c.image) {
            EXPECT_TRUE(ui::qt::ControlOf(slider)->StyleSheet().contains(QString("/") + c.image + "\"")) << what;
        }
    }
    EXPECT_EQ(PointSpeedSliderPosition(10), 4);
}

// Guards the wheel buttons: the edit's value moved by one within 1..100, a non-numeric text
// counted as 0, the edit showing the result, the result applied and both profiles saved.
TEST_F(PointerPageTest, WheelButtons) {
    const struct {
        const char* text;
        const char* button;
        const char* shown;
    } cases[] = {
        {"0", kWheelUpButton, "2"},   {"100", kWheelUpButton, "100"}, {"5", kWheelUpButton, "6"},
        {"abc", kWheelUpButton, "2"}, {"1", kWheelDownButton, "1"},   {"250", kWheelDownButton, "99"},
        {"5", kWheelDownButton, "4"}, {"-7", kWheelDownButton, "1"},  {"99999999999999", kWheelUpButton, "100"}};
    for (const auto& c : cases) {
        window->FindControl(kWheelEdit)->SetText(c.text);
        Forget();
        Button(c.button)->click();
        WaitForPointerApplies();
        const std::string what = std::string(c.button) + " with " + c.text;
        EXPECT_EQ(window->FindControl(kWheelEdit)->Text(), c.shown) << what;
        EXPECT_EQ(recording->WheelScrollLines(), std::stoi(c.shown)) << what;
        EXPECT_EQ(calls, (std::vector<std::string>{"light", "device"})) << what;
    }
}

// Guards the two wheel modes: the screen mode applies 255 and disables both buttons (a click
// on them then does nothing), the row mode re-enables them and applies the edit's value;
// each change applies and saves exactly once although selecting an option notifies again.
TEST_F(PointerPageTest, ScreenAndRowModes) {
    window->FindControl(kWheelEdit)->SetText("7");
    Forget();
    Button(kWheelScreenOption)->click();
    WaitForPointerApplies();
    EXPECT_EQ(recording->WheelScrollLines(), 255);
    EXPECT_EQ(recording->Applied(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"light", "device"}));
    EXPECT_TRUE(window->FindControl(kWheelScreenOption)->Checked());
    EXPECT_FALSE(window->FindControl(kWheelRowOption)->Checked());
    EXPECT_FALSE(window->FindControl(kWheelUpButton)->Enabled());
    EXPECT_FALSE(window->FindControl(kWheelDownButton)->Enabled());
    Button(kWheelUpButton)->click();
    WaitForPointerApplies();
    EXPECT_EQ(window->FindControl(kWheelEdit)->Text(), "7");
    EXPECT_EQ(recording->Applied(), 1);

    Forget();
    OnWheelRowMode(*window, hooks);  // called by code, not by a click: it selects the option itself
    WaitForPointerApplies();
    EXPECT_EQ(recording->WheelScrollLines(), 7);
    EXPECT_EQ(recording->Applied(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"light", "device"}));
    EXPECT_TRUE(window->FindControl(kWheelRowOption)->Checked());
    EXPECT_FALSE(window->FindControl(kWheelScreenOption)->Checked());
    EXPECT_TRUE(window->FindControl(kWheelUpButton)->Enabled());
    EXPECT_TRUE(window->FindControl(kWheelDownButton)->Enabled());
}

// Guards the wheel edit: typing clamps the text into 1..100 and does nothing else; leaving
// the edit applies its value and saves only the device profile.
TEST_F(PointerPageTest, WheelEditTypingAndLeaving) {
    Forget();
    Type("250");
    EXPECT_EQ(Edit()->text(), "100");
    WaitForPointerApplies();
    EXPECT_EQ(recording->Applied(), 0);
    EXPECT_TRUE(calls.empty());
    LeaveEdit();
    WaitForPointerApplies();
    EXPECT_EQ(recording->WheelScrollLines(), 100);
    EXPECT_EQ(calls, (std::vector<std::string>{"device"}));

    // The same rule for text that arrives under the edit's other name.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {{"101", "100"}, {"0", "1"}, {"-5", "1"}, {"abc", "1"}, {"", "1"}, {"42", "42"}, {"100", "100"}};
    for (const auto& c : cases) {
        ui::Control* edit = window->FindControl(kWheelEdit);
        edit->SetText(c.text);
        window->Raise(ui::Notification{ui::kEventTextChanged, edit, kWheelEditAlias, 0, 0});
        EXPECT_EQ(edit->Text(), c.shown) << c.text;
    }
    Forget();
    window->FindControl(kWheelEdit)->SetText("300");
    window->Raise(ui::Notification{ui::kEventKillFocus, nullptr, kWheelEditAlias, 0, 0});
    WaitForPointerApplies();
    EXPECT_EQ(WheelLines().load(), 300 & 0xFF);
}

// Guards bad input: on a window without the page the wheel handlers change nothing, the
// slider handlers still apply, positions outside 0..10 count as the nearest end, and
// notifications of other controls are not taken.
TEST_F(PointerPageTest, MissingControlsAndOddInput) {
    auto other = QtToolkit::Instance().CreateWindow("XML_MSG", nullptr);
    ASSERT_NE(other, nullptr);
    Forget();
    OnWheelSpeedUp(*other, hooks);
    OnWheelSpeedDown(*other, hooks);
    OnWheelEditChanged(*other);
    OnWheelEditLeft(*other, hooks);
    OnWheelRowMode(*other, hooks);
    WaitForPointerApplies();
    EXPECT_EQ(recording->Applied(), 0);
    EXPECT_TRUE(calls.empty());

    OnWheelScreenMode(*other, hooks);
    OnPointerSpeedSlider(*other, 1000, hooks);
    OnDoubleClickSlider(*other, -1000, hooks);
    WaitForPointerApplies();
    EXPECT_EQ(recording->WheelScrollLines(), 255);
    EXPECT_EQ(recording->PointerSpeed(), 20);
    EXPECT_EQ(recording->DoubleClickTime(), 100);
    EXPECT_EQ(calls, (std::vector<std::string>{"light", "device", "MOUSESPEED=10", "light", "device", "DBCLICK=0",
                                               "light", "device"}));

    // Another page's notification reaches no row of this page and a drag of the pointer-speed
    // slider no row at all; the slider's value, its name in any case, is this page's.
    Forget();
    auto dispatch = [&](const char* type, const char* name, int64_t value) {
        return app::Dispatch(routes, ui::Notification{type, nullptr, name, value, 0});
    };
    const app::PageRoutes* page = nullptr;
    ASSERT_NE(app::FindRoute(ui::kEventClick, "closebtn", nullptr, &page), nullptr);
    EXPECT_NE(page, &app::kPointerRoutes);
    dispatch(ui::kEventClick, "closebtn", 0);  // the title bar's row: no shell here to close
    EXPECT_EQ(dispatch(ui::kEventMoveValueChanged, kPointerSpeedSlider, 3), nullptr);
    WaitForPointerApplies();
    EXPECT_EQ(recording->Applied(), 0);
    EXPECT_TRUE(calls.empty());
    ASSERT_NE(app::FindRoute(ui::kEventValueChanged, "DEVAR_SPEED_SLIDER1", nullptr, &page), nullptr);
    EXPECT_EQ(page, &app::kPointerRoutes);
    ASSERT_NE(dispatch(ui::kEventValueChanged, "DEVAR_SPEED_SLIDER1", 3), nullptr);
    WaitForPointerApplies();
    EXPECT_EQ(recording->PointerSpeed(), 6);
}

}  // namespace
}  // namespace tavrix
