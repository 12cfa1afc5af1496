// The program's native commands: one declared table of names, argument types
// and modes that the dispatcher, the docs and the tests all read.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "framework/command.hpp"

namespace orvanta::app {

// now: runs inside the dispatcher on the main thread. task: runs on the task
// runtime and answers when it ends. thread: runs on a thread of its own
// (long waits that must hold neither the main thread nor a pool worker).
enum class Mode { Now, Task, Thread };

using Handler = framework::CommandReply (*)(framework::CommandContext&, const framework::Args&);

struct CommandSpec {
    std::string_view name;
    std::vector<framework::ArgSpec> args;
    Mode mode;
    Handler handler;
};

const std::vector<CommandSpec>& command_table();

// Name matching: byte length 11 to 35, then an exact, case-sensitive match
// among the names of that length.
const CommandSpec* find_command(std::string_view name);

// The framework's handler of every non-plugin command. False when the name is
// not a command (the framework then answers "Command {} not found").
bool dispatch_command(framework::App& app, framework::Invoke& call);

}  // namespace orvanta::app
