// plugin:process — `exit` {code} ends the program with that exit code after
// its event loop stops; `restart` replaces the running program by the one now
// installed in its folder (an update may have replaced it), with the same
// arguments and environment, in the same process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/app.hpp"

namespace orvanta::framework {

class ProcessPlugin final : public Plugin {
public:
    ProcessPlugin();
    std::string name() const override { return "process"; }
    bool handle(App& app, const std::string& command, Invoke& call) override;
};

// Ends WebKit's helper processes (children of this process) and waits for
// them, so none is left behind by an exec.
void end_web_helper_processes();

// Execs `executable` with `argv`; returns only on failure. Descriptors above
// standard error are closed in the new image; the signal mask is cleared.
Status exec_program(const std::filesystem::path& executable, const std::vector<std::string>& argv);

}  // namespace orvanta::framework
