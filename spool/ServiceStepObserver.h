#pragma once

// The moments of a service's end at which a driver's ticket can meet it half-way. Tests are told
// of them to write a ticket right then; the program passes no observer.
class ServiceStepObserver {
public:
    enum class Step {
        CleaningUp,      // every job has ended; the directory clean-up is about to run
        GaveUpDirectory  // the instance mutex was let go; the last watch is about to begin
    };
    virtual ~ServiceStepObserver() = default;
    virtual void Reached(Step step) = 0;
};
