#pragma once

// Everything that wants to hear from a subject (a list control). The subject passes its own id,
// so one observer can tell several subjects apart.
class Observer {
public:
    virtual ~Observer() = default;
    virtual void Notify(int subjectId) = 0;
};
