// Key capture on Qt: a keyboard grab on the capturing window (the X server's grab on X11, so
// keys reach no other program) and an application event filter that turns each key event into
// the capture mode's message with a key event record.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>

#include "platform/key_capture.h"
#include "ui/ui.h"

class QKeyEvent;

namespace tavrix::ui::qt {

class QtWindow;

class QtKeyCapture : public QObject, public KeyCapture {
public:
    explicit QtKeyCapture(QObject* parent);
    ~QtKeyCapture() override;

    bool Install(int mode, Window& target, bool keyboard, bool mouse) override;
    void Remove() override;
    bool Active() const override { return !m_target.isNull(); }
    int Mode() const override { return Active() ? m_mode : 0; }
    Window* Target() const override;
    bool Global() const override;

    // The record a key event stands for: the Linux key code from the native key code, or
    // from the Qt key where the platform gives none (offscreen). False for unknown keys.
    static bool RecordFor(const QKeyEvent& event, KeyEventRecord& record, int& keyboardMessage);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QtWindow> m_target;
    int m_mode = 0;
    bool m_mouse = false;
};

}  // namespace tavrix::ui::qt
