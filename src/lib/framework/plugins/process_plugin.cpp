/*
 * Answers the exit and restart commands of a page. A restart keeps a fixed order: the program is
 * checked for execute permission, the web helper children found in /proc are ended and collected,
 * and then execv replaces the process image. Exec keeps the process id, so helpers left running
 * would become children of the new program. A restart is answered only when it fails.
 */
#include "framework/plugins/process_plugin.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/os_error.hpp"
#include "framework/args.hpp"
#include "framework/program_path.hpp"

namespace orvanta::framework {

namespace {

// Children of this process whose command name starts with "WebKit" (the web,
// network and GPU processes).
std::vector<pid_t> web_helper_children() {
    std::vector<pid_t> found;
    pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (auto* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Only a name that is wholly a positive number is a process: "1234" passes, "self" gives
        // 0, and "12ab" leaves text at end.
        if (pid <= 0 || *end) continue;
        std::ifstream in(fmt::format("/proc/{}/stat", pid));
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // "pid (comm) state ppid …"; comm may hold blanks and parentheses.
        auto open = stat.find('('), close = stat.rfind(')');
        // A process that ended after its entry was read gives an empty text, which has no
        // parentheses and is skipped here.
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        auto comm = stat.substr(open + 1, close - open - 1);
        int ppid = 0;
        char state = 0;
        // Reading goes on after the last parenthesis: "42 (a) b) S 7" gives the name "a) b", the
        // state S and the parent 7.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        if (ppid == self && comm.starts_with("WebKit")) found.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return found;
}

// True once the child is gone (reaped here or by the toolkit's child watch).
bool reaped(pid_t pid) {
    int status = 0;
    // WNOHANG makes this a poll: a result of 0 means the child still runs.
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

void mark_descriptors_close_on_exec() {
    // The range starts at 3, so the standard streams survive the exec. Descriptors are only
    // marked, not closed, and stay usable should the exec fail.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // Kernels before 5.11: walk the open descriptors.
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return;
    int own = ::dirfd(fds);
    while (auto* entry = ::readdir(fds)) {
        int fd = std::atoi(entry->d_name);
        // The entries "." and ".." give 0 and fall out with the standard streams. The listing's
        // own descriptor is closed below and needs no mark.
        if (fd > 2 && fd != own) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    ::closedir(fds);
}

}  // namespace

void end_web_helper_processes() {
    auto children = web_helper_children();
    for (auto pid : children) ::kill(pid, SIGTERM);
    // Up to 150 polls, 20 ms apart, give the children about three seconds to end by themselves;
    // the loop stops as soon as the list is empty.
    for (int round = 0; round < 150 && !children.empty(); ++round) {
        std::erase_if(children, reaped);
        if (!children.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto pid : children) {
        ::kill(pid, SIGKILL);
        // This wait blocks until the killed child is collected. It is repeated only after an
        // interrupting signal, so a child already collected elsewhere ends it too.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

Status exec_program(const std::filesystem::path& executable, const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null. The other pointers lead into argv, which
    // must stay unchanged until the call.
    args.push_back(nullptr);
    // The signal mask survives an exec, so a signal blocked on this thread would stay blocked in
    // the new program.
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    mark_descriptors_close_on_exec();
    ::execv(executable.c_str(), args.data());
    return error(fmt::format("cannot restart {}: {}", executable.string(), last_os_error()));
}

ProcessPlugin::ProcessPlugin() {
    // The executable's path and the arguments, taken before an update moves
    // the old program folder away.
    (void)program_path();
}

bool ProcessPlugin::handle(App& app, const std::string& command, Invoke& call) {
    if (command == "exit") {
        // A missing or null code means 0; 1.5 or "1" is refused, as neither is a JSON integer.
        int code = 0;
        if (call.args && call.args->contains("code") && !(*call.args)["code"].is_null()) {
            auto& value = (*call.args)["code"];
            if (!value.is_number_integer())
                return call.reply.reject("invalid args `code` for command `exit`: expected an integer"), true;
            code = value.get<int>();
        }
        call.reply.resolve(nullptr);
        app.exit(code);
        return true;
    }
    if (command == "restart") {
        // The executable at the path the program started from: after an
        // update that is the newly installed one.
        auto& program = program_path();
        // This is checked before the helpers are ended, so a restart that cannot work is refused
        // while the web views still run.
        if (program.executable.empty() || ::access(program.executable.c_str(), X_OK) != 0)
            return call.reply.reject(fmt::format("cannot restart: {} is not an executable program: {}",
                                                 program.executable.string(), last_os_error())),
                   true;
        write_stderr(fmt::format("[process] restarting {}\n", program.executable.string()));
        end_web_helper_processes();
        auto failed = exec_program(program.executable, program.argv);
        call.reply.reject(failed.error());
        return true;
    }
    return false;
}

}  // namespace orvanta::framework
