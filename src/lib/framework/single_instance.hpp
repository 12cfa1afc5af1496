// One running program per user and display. The first launch holds an
// abstract unix socket named after the program, the user and the display;
// a later launch finds it, asks the running program to come forward and
// leaves. Both ends check that the other belongs to the same user.
#pragma once

#include <functional>
#include <string>

namespace orvanta::framework {

// The socket name for a program identifier (without the leading NUL of an
// abstract name): "<identifier>/<uid>/<display>".
std::string single_instance_name(const std::string& identifier, unsigned uid, const std::string& display);

enum class InstanceClaim {
    // This process is the program's instance now.
    Claimed,
    // Another process of this user runs it; it was asked to come forward.
    RunningElsewhere,
    // The name is held by something that is not this user's program (or the
    // socket could not be made): this process runs on without the claim.
    Unavailable,
};

// Claims the instance for this process. The socket is not inherited by
// children and goes away with the process (an exec to restart releases it).
InstanceClaim claim_single_instance(const std::string& identifier);

// Serves a claim made by claim_single_instance on the main loop: each later
// launch of this user runs `on_activate` on the main thread. Main thread only.
void serve_single_instance(std::function<void()> on_activate);

}  // namespace orvanta::framework
