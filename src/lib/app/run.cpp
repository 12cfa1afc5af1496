#include "app/run.hpp"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <pthread.h>

#include <fmt/format.h>

#include "app/command_table.hpp"
#include "app/plugins.hpp"
#include "app/session_bus.hpp"
#include "base/log.hpp"
#include "capture/capture_state.hpp"
#include "framework/single_instance.hpp"
#include "manifest/app_manifest.hpp"

namespace orvanta {

namespace {

[[noreturn]] void fatal(const std::string& message) {
    write_stderr(message + "\n");
    std::abort();
}

// Builds the manifest on a thread with an 8 MiB stack: the grant and the
// catalogues are spelled out as data in one routine.
Result<framework::AppContext> build_context_on_large_stack() {
    struct Job {
        std::optional<Result<framework::AppContext>> result;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_t thread;
    int failed = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            pthread_setname_np(pthread_self(), "app-context");
            static_cast<Job*>(p)->result.emplace(manifest::build_app_context());
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (failed) fatal(fmt::format("unable to create thread with 8MiB stack: {}", std::strerror(failed)));
    pthread_join(thread, nullptr);
    return std::move(*job.result);
}

}  // namespace

void run() {
    app::start_session_bus_if_missing();
    // Every thread allocates from one arena. Screen-sized buffers freed by
    // the encoding and scaling threads otherwise stay resident at the top
    // of those threads' arenas, which trimming never gives back (some
    // 60 MB after a few captures of a 4K screen).
    mallopt(M_ARENA_MAX, 1);
    framework::AppBuilder builder;
    app::register_plugins(builder);
    builder.manage(std::make_shared<capture::SharedCaptureState>());
    builder.setup([](framework::App& a) { return app::setup_app(a); });
    builder.invoke_handler([](framework::App& a, framework::Invoke& call) { return app::dispatch_command(a, call); });

    auto context = build_context_on_large_stack();
    if (!context) fatal(fmt::format("the generated application context failed during its creation: {}", context.error()));

    // One panel per user and display: a second launch brings the running one
    // forward and leaves (two would fight over the global shortcuts and the
    // store file).
    switch (framework::claim_single_instance(context->identifier)) {
        case framework::InstanceClaim::Claimed: break;
        case framework::InstanceClaim::RunningElsewhere:
            write_stderr("[app] Orvanta is already running on this display: brought it forward\n");
            std::exit(0);
        case framework::InstanceClaim::Unavailable:
            write_stderr("[app] could not claim this display's instance; running anyway\n");
            break;
    }

    auto built = builder.build(std::move(*context));
    if (!built) fatal(fmt::format("error while running Orvanta: {}", built.error()));
    framework::serve_single_instance([app = *built] {
        if (auto main = app.window("main")) {
            (void)main->unminimize();
            (void)main->show();
            (void)main->set_focus();
        }
    });
    std::exit(built->run());
}

}  // namespace orvanta
