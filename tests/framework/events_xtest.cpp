// Subscriptions belong to the document that made them: a page subscribes to
// an event, the native side counts it as listening and delivers the event;
// once the page is reloaded it listens to nothing until the new document
// subscribes again.
#include <gtest/gtest.h>

#include "page_app.hpp"

using namespace page_app;
namespace fw = orvanta::framework;

namespace {

void start() {
    static bool started = false;
    if (started) return;
    started = true;
    build({}, {});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    fw::WindowConfig config;
    config.label = "one";
    config.title = "page one";
    config.width = 320;
    config.height = 240;
    config.x = 40;
    config.y = 40;
    open_window(config);
}

void subscribe(const std::string& event) {
    eval("one", "T.run('listen', async () => {"
                "  const r = await T.call('plugin:event|listen', {event: " + Json(event).dump() + ", target: 'any'});"
                "  if (r.status !== 200) throw new Error(JSON.stringify(r.value));"
                "  return true; })");
    auto r = take_result("one", "listen");
    ASSERT_EQ(r["ok"], true) << r.dump();
}

bool listens(const std::string& event) {
    auto r = fw::Window("one").listens(event);
    EXPECT_TRUE(r) << r.error();
    return r && *r;
}

bool is_event(const Json& v, const std::string& event) { return v.is_object() && v.value("event", "") == event; }

bool delivered(const std::string& event) {
    return !take_report("one", [&](const Json& v) { return is_event(v, event); }).is_null();
}

// Whether an event sent now stays away from the page: an event the page
// subscribes to afterwards, sent after it, arrives first.
bool kept_away(const std::string& event) {
    EXPECT_TRUE(fw::App().emit(event, Json("not wanted")));
    subscribe("test-barrier");
    EXPECT_TRUE(fw::App().emit("test-barrier", Json()));
    EXPECT_TRUE(delivered("test-barrier"));
    pump_pending();
    return !has_report("one", [&](const Json& v) { return is_event(v, event); });
}

TEST(PageSubscriptions, AReloadedPageListensToNothingUntilItSubscribesAgain) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string event = "test-ping";
    EXPECT_FALSE(listens(event));
    subscribe(event);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(listens(event));
    ASSERT_TRUE(fw::App().emit(event, Json("one")));
    EXPECT_TRUE(delivered(event));

    eval("one", "location.reload()");
    ASSERT_FALSE(take_report("one", [](const Json& v) { return v.is_object() && v.contains("ready"); }).is_null())
        << "the page did not load again";
    EXPECT_FALSE(listens(event)) << "the old document's subscription is still counted";
    EXPECT_TRUE(kept_away(event)) << "an event reached a page that does not listen";

    subscribe(event);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(listens(event));
    ASSERT_TRUE(fw::App().emit(event, Json("three")));
    EXPECT_TRUE(delivered(event));
}

}  // namespace
