// The skin-change observer.
#include "app/skin_change.h"

namespace tavrix::app {

ReceiverImpl::~ReceiverImpl() {
    // Unregisters itself on destruction, since the observer's map holds plain pointers; m_observer
    // is null when never added or already removed.
    if (m_observer) m_observer->RemoveReceiver(this);
}

SkinChangeObserver& SkinChangeObserver::Instance() {
    static SkinChangeObserver observer;
    return observer;
}

int SkinChangeObserver::AddReceiver(ReceiverImpl* receiver) {
    // Adding twice keeps the first number; null gives -1.
    if (!receiver || receiver->m_observer) return receiver ? receiver->m_number : -1;
    receiver->m_observer = this;
    // Numbers are not reused: after 0 and 1, removing 0 makes the next 2, so map order stays
    // registration order.
    receiver->m_number = m_next++;
    m_receivers[receiver->m_number] = receiver;
    return receiver->m_number;
}

void SkinChangeObserver::RemoveReceiver(ReceiverImpl* receiver) {
    if (!receiver || receiver->m_observer != this) return;
    m_receivers.erase(receiver->m_number);
    // Lets the receiver be added again, under a new number.
    receiver->m_observer = nullptr;
}

void SkinChangeObserver::Broadcast(const SkinChangedParam& param) {
    // A receiver may leave while it handles the change; walk a copy.
    const auto receivers = m_receivers;
    // Runs in ascending number; a receiver added meanwhile waits for the next broadcast.
    for (auto& [number, receiver] : receivers) receiver->Receive(param);
}

}  // namespace tavrix::app
