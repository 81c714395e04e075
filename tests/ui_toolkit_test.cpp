// The toolkit contract on Qt: lookup by name, notifications, cross-thread sends, modal runs,
// language texts, layouts with includes and page tags, and how the custom controls paint.
#include <gtest/gtest.h>

#include <QFocusEvent>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "tests/support/gui_test_base.h"
#include "ui/qt/custom_controls.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace tavrix::ui::qt {
namespace {

// A throw-away skin folder with a resource table and the files each test writes.
class SkinFixture : public tavrix::testing::GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        ASSERT_TRUE(dir.Valid());
        Write("res.xml", R"(<Resources><Resource name="XML_TEST" file="test.xml"/></Resources>)");
        Write("test.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="400,300" caption="0,0,0,30">
  <VerticalLayout name="Root" bkcolor="#FF16181D">
    <Label name="Title" textid="ui_title"/>
    <Button name="OkButton" text="OK"/>
    <List name="config_list"><ListElement text="one"/><ListElement text="two"/></List>
    <Combo name="mode_combo"><Item text="a"/><Item text="b"/><Item text="c"/></Combo>
    <Slider name="DPI_slider_1" min="0" max="79" value="10"/>
    <Option name="opt_a" group="g"/><Option name="opt_b" group="g"/>
    <MousePage name="page_host"/>
    <Include source="part.xml"/>
    <CircleProgress name="circle" width="60" height="60"/>
  </VerticalLayout>
</Window>)");
        Write("page.xml", R"(<HorizontalLayout><Label name="page_label" text="page"/></HorizontalLayout>)");
        Write("part.xml", R"(<HorizontalLayout name="part"><Edit name="part_edit"/></HorizontalLayout>)");
        Write("lan_en.xml", R"(<Language code="en"><Text key="ui_title">Devices</Text></Language>)");
        Write("lan_cn.xml", R"(<Language code="cn_zh"><Text key="ui_title">设备</Text></Language>)");
        UseSkin(dir.Path());
        Toolkit().LoadLanguageFile("lan_en.xml");
    }

    void Write(const QString& name, const QByteArray& text) {
        QFile f(QString::fromStdString(dir.File(name.toStdString())));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    std::unique_ptr<Window> Make() {
        auto window = QtToolkit::Instance().CreateWindow("XML_TEST", nullptr, [](std::string_view tag) {
            return tag == "MousePage" ? std::string("page.xml") : std::string();
        });
        EXPECT_TRUE(window);
        return window;
    }

    // Collects notifications of the window.
    std::vector<Notification> seen;
    void Listen(Window& w) {
        w.SetNotifyHandler([this](Window&, const Notification& n) { seen.push_back(n); });
    }
    int Count(const std::string& type, const std::string& name) const {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const Notification& n) {
            return n.type == type && n.senderName == name;
        }));
    }

    tavrix::testing::TempFolder dir{"tavrix-skin"};
};

// Guards the lookup every page relies on: any case finds the control, an unknown name finds
// nothing and operations through it do nothing.
TEST_F(SkinFixture, FindControlIgnoresCaseAndUnknownNamesDoNothing) {
    auto w = Make();
    ASSERT_TRUE(w);
    for (const char* name : {"config_list", "CONFIG_LIST", "Config_List"}) {
        Control* c = w->FindControl(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->Kind(), ControlKind::List);
    }
    EXPECT_EQ(w->FindControl("no_such_control"), nullptr);
    bool ran = false;
    WithControl(*w, "no_such_control", [&](Control&) { ran = true; });
    EXPECT_FALSE(ran);
    // Controls from an include and from a page tag are found like the others.
    EXPECT_NE(w->FindControl("part_edit"), nullptr);
    ASSERT_NE(w->FindControl("page_label"), nullptr);
    EXPECT_EQ(w->FindControl("page_label")->Text(), "page");
    // The page tag's own attributes name the root of the layout built in its place.
    ASSERT_NE(w->FindControl("page_host"), nullptr);
    EXPECT_EQ(w->FindControl("page_host")->Kind(), ControlKind::HorizontalLayout);
}

// Guards the reselection rule: choosing the item already selected raises no "itemselect".
TEST_F(SkinFixture, ReselectionRaisesNoItemSelect) {
    auto w = Make();
    Listen(*w);
    for (const char* name : {"config_list", "mode_combo"}) {
        Control* c = w->FindControl(name);
        ASSERT_TRUE(c->SelectItem(1));
        EXPECT_EQ(Count(kEventItemSelect, name), 1) << name;
        ASSERT_TRUE(c->SelectItem(1));
        EXPECT_EQ(Count(kEventItemSelect, name), 1) << name;
        EXPECT_EQ(c->SelectedIndex(), 1);
        EXPECT_FALSE(c->SelectItem(7));
        EXPECT_EQ(c->ItemText(1), name == std::string("mode_combo") ? "b" : "two");
    }
    // Options of one group are exclusive and announce their selection.
    w->FindControl("opt_a")->SetChecked(true);
    w->FindControl("opt_b")->SetChecked(true);
    EXPECT_FALSE(w->FindControl("opt_a")->Checked());
    EXPECT_EQ(Count(kEventSelectChanged, "opt_b"), 1);
}

// Guards tab pages: making a page that is not selected visible must not lay it over the
// selected one.
TEST_F(SkinFixture, TabPagesShowOnlyWhenSelected) {
    Write("tabs.xml",
          R"(<TabLayout name="pages"><Label name="first" text="1"/><Label name="second" text="2"/></TabLayout>)");
    auto w = QtToolkit::Instance().CreateWindow("tabs.xml", nullptr);
    ASSERT_TRUE(w);
    w->Show();
    w->FindControl("second")->SetVisible(true);
    EXPECT_FALSE(dynamic_cast<ControlBase*>(w->FindControl("second"))->Widget()->isVisible());
    ASSERT_TRUE(w->FindControl("pages")->SelectTab(1));
    EXPECT_TRUE(dynamic_cast<ControlBase*>(w->FindControl("second"))->Widget()->isVisible());
    EXPECT_FALSE(dynamic_cast<ControlBase*>(w->FindControl("first"))->Widget()->isVisible());
}

// Guards the window's one style sheet: each control shows its own rules even where two share
// a name, a change after the build replaces a control's rules rather than adding to them, and
// a page of an inner tab layout gets its rules when it is first shown.
TEST_F(SkinFixture, ControlsKeepTheirOwnLookInTheWindowsSheet) {
    QImage green(8, 8, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(QString::fromStdString(dir.File("green.png")), "PNG"));
    Write("looks.xml", R"(<Window size="300,200">
  <VerticalLayout name="root">
    <Label name="twin" width="40" height="20" bkcolor="#FFFF0000"/>
    <HorizontalLayout height="20"><Label name="twin" width="40" height="20" bkcolor="#FF0000FF"/></HorizontalLayout>
    <Container name="panel" width="40" height="20" bkimage="green.png"/>
    <TabLayout name="outer" height="60">
      <VerticalLayout name="outer_page">
        <TabLayout name="inner" height="40">
          <Label name="inner_first" width="40" height="20" bkcolor="#FFFF0000"/>
          <Label name="inner_second" width="40" height="20" bkcolor="#FFFFFF00"/>
        </TabLayout>
      </VerticalLayout>
    </TabLayout>
  </VerticalLayout>
</Window>)");
    auto window = QtToolkit::Instance().CreateWindow("looks.xml", nullptr);
    ASSERT_TRUE(window);
    auto* qt = dynamic_cast<QtWindow*>(window.get());
    window->Show();
    auto centre = [](QWidget* w) { return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2); };
    std::vector<ControlBase*> twins;
    for (ControlBase* c : qt->Controls())
        if (c->Name() == "twin") twins.push_back(c);
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_EQ(centre(twins[0]->Widget()), QColor(Qt::red));
    EXPECT_EQ(centre(twins[1]->Widget()), QColor(Qt::blue));
    // One sheet for the window; no control has one of its own after the build.
    EXPECT_FALSE(qt->styleSheet().isEmpty());
    for (ControlBase* c : qt->Controls()) EXPECT_TRUE(c->Widget()->styleSheet().isEmpty()) << c->Name();

    auto* panel = dynamic_cast<ControlBase*>(window->FindControl("panel"));
    EXPECT_EQ(centre(panel->Widget()), QColor(Qt::green));
    panel->SetBkImage("");
    panel->SetBkColor(0xFF0000FF);
    EXPECT_EQ(centre(panel->Widget()), QColor(Qt::blue)) << "the window's rule with the image is gone";
    panel->SetBkColor(0);
    EXPECT_NE(centre(panel->Widget()), QColor(Qt::blue));

    auto* second = dynamic_cast<ControlBase*>(window->FindControl("inner_second"));
    EXPECT_FALSE(qt->styleSheet().contains("inner_second")) << "a page not shown waits for its showing";
    ASSERT_TRUE(window->FindControl("inner")->SelectTab(1));
    EXPECT_EQ(centre(second->Widget()), QColor(Qt::yellow));
    EXPECT_TRUE(second->StyleSheet().contains("background-color"));
}

// Guards the slider's two events: programmatic values are silent, a drag reports moves and
// the release reports the value even when it did not change.
TEST_F(SkinFixture, SliderEvents) {
    auto w = Make();
    Listen(*w);
    Control* c = w->FindControl("dpi_slider_1");
    EXPECT_EQ(c->Value(), 10);
    EXPECT_EQ(c->Maximum(), 79);
    c->SetValue(20);
    EXPECT_TRUE(seen.empty());
    auto* slider = dynamic_cast<SliderUI*>(c);
    slider->setSliderDown(true);
    slider->setSliderPosition(30);
    slider->setSliderDown(false);
    EXPECT_EQ(Count(kEventMoveValueChanged, "DPI_slider_1"), 1);
    EXPECT_EQ(Count(kEventValueChanged, "DPI_slider_1"), 1);
    slider->setSliderDown(true);
    slider->setSliderDown(false);
    EXPECT_EQ(Count(kEventValueChanged, "DPI_slider_1"), 2);
    EXPECT_EQ(seen.back().wParam, 30);
}

// Guards what counts as the user turning to a control: the focus a click, Tab or a shortcut
// gives it is told; the focus a window gives back when it is active again (after a message
// box or a menu) is not, while losing the focus always is.
TEST_F(SkinFixture, OnlyTheUsersFocusIsTold) {
    auto w = Make();
    Listen(*w);
    QWidget* edit = dynamic_cast<QWidget*>(w->FindControl("part_edit"));
    ASSERT_NE(edit, nullptr);
    const struct {
        Qt::FocusReason reason;
        bool told;
    } cases[] = {
        {Qt::MouseFocusReason, true},    {Qt::TabFocusReason, true},   {Qt::BacktabFocusReason, true},
        {Qt::ShortcutFocusReason, true}, {Qt::OtherFocusReason, true}, {Qt::ActiveWindowFocusReason, false},
        {Qt::PopupFocusReason, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        seen.clear();
        QFocusEvent in(QEvent::FocusIn, c.reason), out(QEvent::FocusOut, c.reason);
        QCoreApplication::sendEvent(edit, &in);
        QCoreApplication::sendEvent(edit, &out);
        EXPECT_EQ(Count(kEventSetFocus, "part_edit"), c.told ? 1 : 0);
        EXPECT_EQ(Count(kEventKillFocus, "part_edit"), 1);
    }
}

// Guards the thread rule: a message sent from a worker runs on the UI thread, and the
// sender returns only after it ran.
TEST_F(SkinFixture, SendFromWorkerRunsOnUiThreadAndWaits) {
    auto w = Make();
    std::atomic<bool> handled{false};
    std::atomic<bool> onUi{false};
    std::atomic<bool> sawHandledOnReturn{false};
    w->SetMessageHandler([&](Window&, int message, int64_t wParam, int64_t) {
        onUi = QtToolkit::Instance().OnUiThread() && message == 2305 && wParam == 7;
        handled = true;
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        w->SendMessage(2305, 7, 0);
        sawHandledOnReturn = handled.load();
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_TRUE(onUi.load());
    EXPECT_TRUE(sawHandledOnReturn.load());

    // A notification raised from a worker also lands on the UI thread.
    std::atomic<bool> notifiedOnUi{false};
    w->SetNotifyHandler([&](Window&, const Notification& n) {
        notifiedOnUi = n.type == "click" && QtToolkit::Instance().OnUiThread();
    });
    done = false;
    std::thread raiser([&] {
        w->Raise(Notification{"click", w->FindControl("OkButton"), "OkButton", 0, 0});
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 5000));
    raiser.join();
    EXPECT_TRUE(notifiedOnUi.load());
}

// Guards modal runs: ShowModal returns the code given to Close.
TEST_F(SkinFixture, ModalRunReturnsCloseCode) {
    auto w = Make();
    for (int code : {0, 1, 2}) {
        QTimer::singleShot(0, [&] { w->Close(code); });
        EXPECT_EQ(w->ShowModal(), code);
        EXPECT_FALSE(w->IsVisible());
    }
}

// Guards language texts: keys resolve from the loaded file, follow a reload, yield to the
// text query, and an unknown key shows itself.
TEST_F(SkinFixture, LanguageTexts) {
    auto w = Make();
    auto& toolkit = QtToolkit::Instance();
    EXPECT_EQ(w->FindControl("title")->Text(), "Devices");
    ASSERT_TRUE(toolkit.LoadLanguageFile("lan_cn.xml"));
    toolkit.ReloadTexts();
    EXPECT_EQ(w->FindControl("title")->Text(), "设备");
    toolkit.SetTextQuery([](std::string_view key) { return key == "ui_title" ? std::string("Asked") : std::string(); });
    toolkit.ReloadTexts();
    EXPECT_EQ(w->FindControl("title")->Text(), "Asked");
    toolkit.SetTextQuery({});
    EXPECT_EQ(toolkit.LanguageText("message_text_404"), "message_text_404");
    EXPECT_FALSE(toolkit.LoadLanguageFile("../res.xml"));
    Write("lan_bad.xml", "<Language><Text key=\"a\">x</Text><Text");
    EXPECT_FALSE(toolkit.LoadLanguageFile("lan_bad.xml"));
    EXPECT_EQ(toolkit.LanguageText("a"), "x");
}

// Guards bad skins: damaged or missing layouts give no window rather than a crash.
TEST_F(SkinFixture, DamagedLayoutsGiveNoWindow) {
    Write("broken.xml", "<Window><VerticalLayout><Label name=\"x\"></VerticalLayout>");
    Write("loop.xml", R"(<VerticalLayout><Include source="loop.xml"/></VerticalLayout>)");
    auto& toolkit = QtToolkit::Instance();
    EXPECT_EQ(toolkit.CreateWindow("broken.xml", nullptr), nullptr);
    EXPECT_EQ(toolkit.CreateWindow("missing.xml", nullptr), nullptr);
    EXPECT_EQ(toolkit.CreateWindow("../../etc/passwd", nullptr), nullptr);
    EXPECT_NE(toolkit.CreateWindow("loop.xml", nullptr), nullptr);  // includes stop at a depth
}

QImage Render(QWidget* widget, QSize size) {
    widget->resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

// Guards the painting of the custom controls.
TEST_F(SkinFixture, CustomControlsPaint) {
    // A circular progress at 0 shows its background ring and the white inner circle only.
    CCircleProgressUI circle(nullptr);
    circle.SetBkColor(0xFF203040);
    circle.SetRange(0, 100);
    circle.SetValue(0);
    QImage img = Render(&circle, QSize(100, 100));
    EXPECT_TRUE(Near(img.pixelColor(50, 50), Qt::white));
    EXPECT_TRUE(Near(img.pixelColor(50, 95), QColor(0x20, 0x30, 0x40)));
    circle.SetValue(50);
    img = Render(&circle, QSize(100, 100));
    // Half way sweeps clockwise from the bottom: the left half of the ring.
    EXPECT_TRUE(Near(img.pixelColor(5, 50), QColor(0x01, 0x99, 0xCB)));
    EXPECT_TRUE(Near(img.pixelColor(95, 50), QColor(0x20, 0x30, 0x40)));
    EXPECT_TRUE(Near(img.pixelColor(50, 50), Qt::white));

    // A pie of one item is one full circle in the first pie colour.
    CChartViewUI chart(nullptr);
    chart.SetAttribute("showtext", "false");
    ASSERT_TRUE(chart.AddChartItem("only", 3.0, -1));
    EXPECT_FALSE(chart.AddChartItem("late", 1.0, 5));
    img = Render(&chart, QSize(110, 110));
    for (QPoint p : {QPoint(55, 55), QPoint(30, 55), QPoint(80, 55), QPoint(55, 80)})
        EXPECT_TRUE(Near(img.pixelColor(p), QColor(63, 150, 245))) << p.x() << "," << p.y();

    // A key button with the overlay on but alpha 0 shows no tint; alpha 255 does.
    CDeviceKeyButtonUI key(nullptr);
    const QImage plain = Render(&key, QSize(40, 40));
    key.SetOverlayOn(true);
    key.SetOverlayColor(0x0000FF);  // R + (B << 8) + (G << 16): red
    key.SetOverlayAlpha(0);
    EXPECT_EQ(Render(&key, QSize(40, 40)), plain);
    key.SetOverlayAlpha(255);
    EXPECT_TRUE(Near(Render(&key, QSize(40, 40)).pixelColor(20, 20), Qt::red));
}

// Guards the still picture a light surface keeps of its background and key caps: what it
// draws follows a key's hover, face mark, light and its colour, visibility and cap image, and
// two overlapping light points, as a surface that drew everything at each paint would.
TEST_F(SkinFixture, LightSurfaceFollowsItsKeys) {
    auto solid = [&](const char* name, QColor colour) {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(dir.File(name)), "PNG"));
    };
    solid("body.png", QColor(90, 90, 90));
    solid("cap.png", Qt::blue);
    solid("hot.png", Qt::green);
    solid("glow.png", Qt::white);
    Write("deck.xml", R"(<Window size="200,100">
  <VerticalLayout>
    <Container name="deck" float="true" pos="0,0,120,60" opaque="true" lightsurface="true" bkimage="body.png">
      <DeviceKeyButton name="k0" float="true" pos="10,10,30,30" normalimage="cap.png" hotimage="hot.png" lightimage="glow.png"/>
      <DeviceKeyButton name="k1" float="true" pos="60,10,30,30" normalimage="cap.png" hotimage="hot.png" lightimage="glow.png"/>
      <Container name="p0" float="true" pos="10,42,20,10" lightimage="glow.png"/>
      <Container name="p1" float="true" pos="20,42,20,10" lightimage="glow.png"/>
    </Container>
  </VerticalLayout>
</Window>)");
    auto window = QtToolkit::Instance().CreateWindow("deck.xml", nullptr);
    ASSERT_TRUE(window);
    auto* deck = dynamic_cast<ContainerUI*>(window->FindControl("deck"));
    auto* k0 = dynamic_cast<CDeviceKeyButtonUI*>(window->FindControl("k0"));
    auto* k1 = dynamic_cast<CDeviceKeyButtonUI*>(window->FindControl("k1"));
    auto* p0 = dynamic_cast<ContainerUI*>(window->FindControl("p0"));
    auto* p1 = dynamic_cast<ContainerUI*>(window->FindControl("p1"));
    ASSERT_TRUE(deck && k0 && k1 && p0 && p1);
    ASSERT_TRUE(deck->IsLightSurface());
    auto light = [](ControlBase* point, Argb colour, int alpha) {
        point->SetOverlayOn(true);
        point->SetOverlayColor(colour);
        point->SetOverlayAlpha(alpha);
    };
    // The surface alone: its keys get no paint of their own in the program.
    auto shot = [&] {
        QImage image(deck->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        deck->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    };
    // p0 alone, both points (p1 over p0), p1 alone.
    const QPoint body(50, 50), at0(25, 25), at1(75, 25), atP0(15, 47), atBoth(25, 47), atP1(35, 47);
    struct Step {
        const char* what;
        std::function<void()> change;
        QColor key0, key1;
        QColor p0 = QColor(90, 90, 90), both = QColor(90, 90, 90), p1 = QColor(90, 90, 90);
    };
    const QColor blue(Qt::blue), green(Qt::green), grey(90, 90, 90);
    const Step steps[] = {
        {"as laid out", [] {}, blue, blue},
        {"pointer over k0", [&] { k0->setAttribute(Qt::WA_UnderMouse, true); }, green, blue},
        {"pointer gone", [&] { k0->setAttribute(Qt::WA_UnderMouse, false); }, blue, blue},
        {"k1 lit red",
         [&] {
             k1->SetOverlayOn(true);
             k1->SetOverlayColor(0x0000FF);
             k1->SetOverlayAlpha(255);
         },
         blue, Qt::red},
        {"k0 face marked green", [&] { k0->SetBkColor(0xFF00FF00); }, QColor(0, 110, 145), Qt::red},
        {"k0 hidden", [&] { k0->SetVisible(false); }, grey, Qt::red},
        {"k0 back, unmarked, with the hot cap as its normal one",
         [&] {
             k0->SetVisible(true);
             k0->SetBkColor(0);
             k0->SetAttribute("normalimage", "hot.png");
         },
         green, Qt::red},
        {"k1 turns yellow", [&] { k1->SetOverlayColor(0xFF00FF); }, green, Qt::yellow},
        {"k1 light off", [&] { k1->SetOverlayOn(false); }, green, blue},
        {"p0 lit red", [&] { light(p0, 0x0000FF, 255); }, green, blue, Qt::red, Qt::red},
        {"p1 lit blue over it", [&] { light(p1, 0x00FF00, 255); }, green, blue, Qt::red, Qt::blue, Qt::blue},
        {"p0 turns green, still under p1", [&] { p0->SetOverlayColor(0xFF0000); }, green, blue, Qt::green, Qt::blue,
         Qt::blue},
        {"p1 half lit", [&] { p1->SetOverlayAlpha(128); }, green, blue, Qt::green, QColor(0, 127, 128),
         QColor(45, 45, 173)},
        {"p1 off", [&] { p1->SetOverlayOn(false); }, green, blue, Qt::green, Qt::green},
    };
    for (const Step& step : steps) {
        step.change();
        const QImage image = shot();
        EXPECT_TRUE(Near(image.pixelColor(at0), step.key0))
            << step.what << ": k0 " << image.pixelColor(at0).name().toStdString();
        EXPECT_TRUE(Near(image.pixelColor(at1), step.key1))
            << step.what << ": k1 " << image.pixelColor(at1).name().toStdString();
        EXPECT_TRUE(Near(image.pixelColor(body), grey)) << step.what;
        for (const auto& [at, colour] : {std::pair{atP0, step.p0}, {atBoth, step.both}, {atP1, step.p1}})
            EXPECT_TRUE(Near(image.pixelColor(at), colour))
                << step.what << ": at " << at.x() << " " << image.pixelColor(at).name().toStdString();
    }
    // A key moved: its cap goes with it, and its old place shows the body again.
    k1->move(85, 10);
    const QImage moved = shot();
    EXPECT_TRUE(Near(moved.pixelColor(100, 25), blue)) << moved.pixelColor(100, 25).name().toStdString();
    EXPECT_TRUE(Near(moved.pixelColor(70, 25), grey)) << moved.pixelColor(70, 25).name().toStdString();
}

// Guards the paint batch of the window's timers: what a timer's handler changes on a light
// surface is painted, and a change made in an event loop that the handler runs (a dialog) is
// painted in that loop, not held back until the handler ends.
TEST_F(SkinFixture, TimerHandlersPaintTheirLightsAndLeaveDialogsTheirOwn) {
    Write("deck.xml", R"(<Window size="200,100">
  <VerticalLayout>
    <Container name="deck" float="true" pos="0,0,120,60" lightsurface="true" bkcolor="#FF5A5A5A">
      <Container name="p0" float="true" pos="10,10,20,20" lightimage="glow.png"/>
      <Container name="p1" float="true" pos="60,10,20,20" lightimage="glow.png"/>
    </Container>
  </VerticalLayout>
</Window>)");
    QImage glow(8, 8, QImage::Format_ARGB32);
    glow.fill(Qt::white);
    ASSERT_TRUE(glow.save(QString::fromStdString(dir.File("glow.png")), "PNG"));
    auto window = QtToolkit::Instance().CreateWindow("deck.xml", nullptr);
    ASSERT_TRUE(window);
    auto* deck = dynamic_cast<ContainerUI*>(window->FindControl("deck"));
    ui::Control* p0 = window->FindControl("p0");
    ui::Control* p1 = window->FindControl("p1");
    ASSERT_TRUE(deck && p0 && p1 && deck->IsLightSurface());
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    deck->installEventFilter(&counter);
    window->Show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    auto light = [](ui::Control* point, Argb colour) {
        point->SetOverlayOn(true);
        point->SetOverlayColor(colour);
        point->SetOverlayAlpha(255);
    };
    int paintsInDialog = -1;
    window->SetTimerHandler([&](ui::Window& w, int id) {
        w.KillTimer(id);
        light(p0, 0x0000FF);
        const int before = counter.paints;
        QEventLoop dialog;
        QTimer::singleShot(0, [&] { light(p1, 0x00FF00); });
        QTimer::singleShot(200, &dialog, &QEventLoop::quit);
        dialog.exec();
        paintsInDialog = counter.paints - before;
    });
    window->SetTimer(1, 0);
    for (int i = 0; i < 200 && paintsInDialog < 0; ++i)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_GE(paintsInDialog, 1);
    QCoreApplication::processEvents();
    const QImage shot = deck->grab().toImage();
    EXPECT_TRUE(Near(shot.pixelColor(20, 20), Qt::red)) << shot.pixelColor(20, 20).name().toStdString();
    EXPECT_TRUE(Near(shot.pixelColor(70, 20), Qt::blue)) << shot.pixelColor(70, 20).name().toStdString();
}

}  // namespace
}  // namespace tavrix::ui::qt
