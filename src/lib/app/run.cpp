#include "app/run.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <pthread.h>

#include <fmt/format.h>

#include "app/command_table.hpp"
#include "app/plugins.hpp"
#include "base/log.hpp"
#include "capture/capture_state.hpp"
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
    framework::AppBuilder builder;
    app::register_plugins(builder);
    builder.manage(std::make_shared<capture::SharedCaptureState>());
    builder.setup([](framework::App& a) { return app::setup_app(a); });
    builder.invoke_handler([](framework::App& a, framework::Invoke& call) { return app::dispatch_command(a, call); });

    auto context = build_context_on_large_stack();
    if (!context) fatal(fmt::format("the generated application context failed during its creation: {}", context.error()));

    auto built = builder.build(std::move(*context));
    if (!built) fatal(fmt::format("error while running Orvanta: {}", built.error()));
    std::exit(built->run());
}

}  // namespace orvanta
