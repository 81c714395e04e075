// Benchmark of the light preview on the screen: one frame of the keyboard's light page, every
// key in a new colour, painted by the UI thread as the window's repaint tick does (the CPU
// time of the process, so the toolkit's helper threads count too). Runs on the platform
// QT_QPA_PLATFORM names (offscreen unless set).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "app/app_context.h"
#include "app/main_wnd.h"
#include "emulator/demo_desk.h"
#include "ui/qt/custom_controls.h"
#include "ui/qt/qt_toolkit.h"

namespace {

using namespace tavrix;

// Frame n of a colourful wave: every key a different colour each frame.
KeyFrame WaveFrame(int n) {
    KeyFrame frame{};
    for (int k = 0; k < kKeyCount; ++k) {
        const Rgb c = ColourWheel[static_cast<size_t>((n * 7 + k * 3) % 192)];
        frame[static_cast<size_t>(k)] = LightColour{c.r, c.g, c.b, 255};
    }
    return frame;
}

void BM_KeyboardPageFrame(benchmark::State& state) {
    emu::DemoDesk desk({0x0800}, "");
    app::CMainWnd main(desk.Bus());
    if (!main.Create()) {
        state.SkipWithError("no main window");
        return;
    }
    ui::Window& w = *main.Window();
    w.FindControl("kb_tab_panel")->SetVisible(true);
    w.FindControl("device_pages")->SelectTab(1);
    // The first show starts the window's life, which puts it out of sight until a device
    // arrives (none does here): it is brought back.
    w.Show();
    QCoreApplication::processEvents();
    w.Restore();
    w.Show();
    QCoreApplication::processEvents();
    LightPainter& painter = *main.Painter();
    int n = 0;
    for (auto _ : state) {
        main.LightState().PutKeys(WaveFrame(++n));
        painter.Tick();
        QCoreApplication::processEvents();  // the repaint of what changed, as the event loop runs it
    }
    if (painter.Painted() < static_cast<uint64_t>(state.iterations())) state.SkipWithError("nothing was painted");
}
BENCHMARK(BM_KeyboardPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("TAVRIX_DATA_DIR", "/tmp/tavrix_paint_bench", 0);
    QApplication app(argc, argv);
    auto& toolkit = ui::qt::QtToolkit::Instance();
    app::SetToolkit(&toolkit);
    if (!toolkit.SetSkinFolder(TAVRIX_BENCH_SKIN_DIR)) return 1;
    ui::qt::RegisterCustomControls();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
