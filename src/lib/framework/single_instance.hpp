// One running program per user and display. The first launch takes a lock
// and listens on a socket in a folder only this user can open
// ($XDG_RUNTIME_DIR/<identifier>, else <tmp>/<identifier>-<uid>, mode 0700);
// a later launch finds the lock taken, asks the running program over the
// socket to come forward and leaves. Only where no such folder can be had is
// the abstract socket namespace used, which has no permissions: there the
// client checks the listener's user and gives up after a short wait, and a
// name held by anything else never keeps this program from starting.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvanta::framework {

// The abstract socket name for a program identifier (without the leading
// NUL): "<identifier>/<uid>/<display>".
std::string single_instance_name(const std::string& identifier, unsigned uid, const std::string& display);

// The private folder of the instance's lock and socket, made if missing
// (mode 0700); none when neither the runtime folder nor the temporary
// folder holds one that is this user's alone.
std::optional<std::filesystem::path> single_instance_folder(const std::string& identifier);

enum class InstanceClaim {
    // This process is the program's instance now.
    Claimed,
    // Another process of this user runs it; it was asked to come forward.
    RunningElsewhere,
    // The instance could not be claimed (its name is held by something that
    // is not this user's program, or the running one does not answer): this
    // process runs on without the claim.
    Unavailable,
};

// Claims the instance for this process. The lock and the socket are not
// inherited by children and go away with the process (an exec to restart
// releases them).
InstanceClaim claim_single_instance(const std::string& identifier);

// Serves a claim made by claim_single_instance on the main loop: each later
// launch of this user runs `on_activate` on the main thread. A peer is read
// only when it has sent something, and dropped after a short time, so a
// silent one never holds the loop. Main thread only.
void serve_single_instance(std::function<void()> on_activate);

}  // namespace orvanta::framework
