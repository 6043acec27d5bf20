#include "ObserverSubject.h"

#include <atomic>

namespace {
std::atomic<int> g_lastSubjectId{0};
}

ObserverSubject::ObserverSubject() : m_subjectId(++g_lastSubjectId) {}

ObserverSubject::~ObserverSubject() = default;

void ObserverSubject::AddObserver(Observer* observer) {
    if (observer) m_observers.push_back(observer);
}

void ObserverSubject::NotifyObservers() {
    // An observer may register another while being told; index, so growing the array is safe.
    for (size_t i = 0; i < m_observers.size(); ++i) m_observers[i]->Notify(m_subjectId);
}
