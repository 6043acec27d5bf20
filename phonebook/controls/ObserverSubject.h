#pragma once
#include <vector>

#include "Observer.h"

// Base of every subject. Ids come from one process-wide counter: unique, never 0.
class ObserverSubject {
public:
    ObserverSubject();
    virtual ~ObserverSubject();
    ObserverSubject(const ObserverSubject&) = delete;
    ObserverSubject& operator=(const ObserverSubject&) = delete;

    int SubjectId() const { return m_subjectId; }
    // Observers are not owned; one may be registered more than once and is never removed.
    void AddObserver(Observer* observer);
    // Calls every observer in the order of registration.
    void NotifyObservers();

private:
    std::vector<Observer*> m_observers;
    int m_subjectId;
};
