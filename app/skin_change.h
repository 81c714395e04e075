// Skin changes: a process-wide observer that hands a new background to every receiver.
#pragma once

#include <map>
#include <string>

#include "ui/ui.h"

namespace tavrix::app {

struct SkinChangedParam {
    bool useColour = false;
    ui::Argb bkColour = 0;
    std::string bkImage;
};

class SkinChangeObserver;

class ReceiverImpl {
public:
    virtual ~ReceiverImpl();
    virtual void Receive(const SkinChangedParam& param) = 0;

private:
    friend class SkinChangeObserver;
    SkinChangeObserver* m_observer = nullptr;
    int m_number = -1;
};

class SkinChangeObserver {
public:
    static SkinChangeObserver& Instance();
    // Receivers are numbered in order of registration.
    int AddReceiver(ReceiverImpl* receiver);
    void RemoveReceiver(ReceiverImpl* receiver);
    void Broadcast(const SkinChangedParam& param);
    size_t ReceiverCount() const { return m_receivers.size(); }

private:
    std::map<int, ReceiverImpl*> m_receivers;
    int m_next = 0;
};

}  // namespace tavrix::app
