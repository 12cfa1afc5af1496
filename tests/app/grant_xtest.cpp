// The permission grant seen from real pages: a region-border window may call
// native commands but no plugin command, not even `listen`; "main" may.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include <glib.h>

#include "app/command_table.hpp"
#include "framework/app.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugins/store_plugin.hpp"
#include "manifest/app_manifest.hpp"
#include "support_app.hpp"
#include "temp_folder.hpp"

using namespace orvanta;
using framework::Json;

namespace {

// Each page calls three commands and reports what it got through a test-only
// command.
const char* kProbe = R"JS(
(async () => {
  const call = async (name, args) => {
    const r = await fetch('orvanta://ipc/' + encodeURIComponent(name),
      { method: 'POST', body: JSON.stringify(args), headers: { 'Content-Type': 'application/json' } });
    return { status: r.status, value: await r.json() };
  };
  const report = {
    listen: await call('plugin:event|listen', { event: 'toggle-panel', target: 'any' }),
    store: await call('plugin:store|load', { path: 'probe.json', options: {} }),
    native: await call('path_exists', { path: '/' }),
  };
  await call('test_report', { label: LABEL, report });
})();
)JS";

// Filled by the test_report handler under the page's label and read once the main loop has ended.
std::map<std::string, Json> reports;

}  // namespace

TEST(Grant, RegionBorderPagesGetNoPluginCommand) {
    // Set before the app is built, so data kept under the XDG data folder goes to a temporary one.
    setenv("XDG_DATA_HOME", test_support::process_temp_folder("orvanta-grant-").c_str(), 1);

    framework::AppBuilder builder;
    // With the plugin registered, "main" can load a store, so the border page's 400 can't come
    // from a missing plugin.
    builder.plugin(std::make_unique<framework::StorePlugin>());
    // Answers test_report itself and hands all other commands to the real dispatcher, so
    // path_exists runs the program's own code.
    builder.invoke_handler([](framework::App& app, framework::Invoke& call) {
        if (call.command == "test_report") {
            reports[(*call.args)["label"].get<std::string>()] = (*call.args)["report"];
            call.reply.resolve(nullptr);
            // The map is keyed by label, so two entries mean both pages have reported, not one
            // page twice.
            if (reports.size() == 2) app.exit(0);
            return true;
        }
        return app::dispatch_command(app, call);
    });
    builder.setup([](framework::App& app) -> Status {
        auto border = framework::WindowBuilder("rb-top", "index.html?regionBorder=1").inner_size(40, 3).build();
        if (!border) return Error{border.error()};
        // Run the probe in each page once it has loaded (a script run before
        // would go to the blank document before it).
        static std::map<std::string, std::shared_ptr<bool>> loads;
        // The map is static because the timer below takes a plain function pointer, so its lambda
        // can't capture.
        for (auto* label : {"rb-top", "main"}) loads[label] = test_support::watch_page_load(label);
        // Looks every 20 ms for pages that have finished loading, runs the probe once in each, and
        // stops when none are left.
        g_timeout_add(20, [](gpointer) -> gboolean {
            for (auto it = loads.begin(); it != loads.end();) {
                if (!*it->second) {
                    ++it;
                    continue;
                }
                // The probe uses LABEL without declaring it, so the declaration is put in front.
                auto script = "const LABEL = '" + it->first + "';" + kProbe;
                (void)framework::Window(it->first).eval(script);
                // erase returns the next entry, which is why this path doesn't advance the
                // iterator itself.
                it = loads.erase(it);
            }
            return loads.empty() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        }, nullptr);
        // A page that never reports would keep the loop running for ever; after 30 seconds exit
        // code 1 makes the check on run() fail instead.
        g_timeout_add_seconds(30, [](gpointer) -> gboolean {
            framework::App().exit(1);
            return G_SOURCE_REMOVE;
        }, nullptr);
        (void)app;
        return {};
    });
    auto context = manifest::build_app_context();
    ASSERT_TRUE(context);
    auto app = builder.build(std::move(*context));
    ASSERT_TRUE(app) << app.error();
    // Exit code 0 comes from the handler once both reports are in, so the at() lookups below find
    // their entries.
    ASSERT_EQ(app->run(), 0) << "the pages did not report in time";

    auto& border = reports.at("rb-top");
    EXPECT_EQ(border["listen"]["status"], 400);
    EXPECT_EQ(border["listen"]["value"], "plugin:event|listen not allowed on window \"rb-top\"");
    EXPECT_EQ(border["store"]["status"], 400);
    // The same page gets through with a native command, so its two refusals come from the grant
    // and not from a broken request path.
    EXPECT_EQ(border["native"]["status"], 200);
    EXPECT_EQ(border["native"]["value"], true);

    auto& main = reports.at("main");
    EXPECT_EQ(main["listen"]["status"], 200);
    EXPECT_EQ(main["store"]["status"], 200);
    EXPECT_EQ(main["native"]["value"], true);
}
