// Something that runs jobs on other threads. The framework's task runtime is
// one; codecs use it to spread work without depending on the framework.
#pragma once

#include <functional>

namespace orvanta {

class Executor {
public:
    virtual ~Executor() = default;
    // Runs the job on some worker thread, later. Never runs it inline.
    virtual void post(std::function<void()> job) = 0;
    // How many jobs can run at the same time.
    virtual unsigned concurrency() const = 0;
};

}  // namespace orvanta
