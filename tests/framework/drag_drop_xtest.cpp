// Files dragged from another program onto a window: a real XDND drag from a
// small GTK drag source, driven with XTest pointer moves, reaches the page
// of that window as enter (with the paths), over and drop (with the paths
// and the position in physical pixels), or leave when it goes away without
// dropping. The process runs at GDK_SCALE=2, so physical and logical pixels
// differ. A window with drag and drop turned off leaves the drag to the page.
#include <gtest/gtest.h>

#include <optional>

#include <fstream>

#include "page_app.hpp"

using namespace page_app;
namespace fw = orvanta::framework;

namespace {

constexpr const char* kEvents[] = {"orvanta://drag-enter", "orvanta://drag-over", "orvanta://drag-drop",
                                   "orvanta://drag-leave"};

struct Point {
    int x = 0, y = 0;
};

struct Fixture {
    std::vector<std::string> paths;
    GSubprocess* source = nullptr;
    Point source_center;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void listen_in(const std::string& label) {
    std::string events = "[";
    for (auto* e : kEvents) events += Json(e).dump() + ",";
    events += "]";
    eval(label, "T.run('listen', async () => {"
                "  for (const event of " + events + ") {"
                "    const r = await T.call('plugin:event|listen', {event, target: 'window'});"
                "    if (r.status !== 200) throw new Error(JSON.stringify(r.value));"
                "  }"
                "  for (const type of ['dragenter', 'dragover', 'drop']) document.addEventListener(type, (e) => {"
                "    e.preventDefault();"
                "    if (type === 'dragover' && window.__over) return;"
                "    if (type === 'dragover') window.__over = true;"
                "    T.report({dom: type, files: e.dataTransfer ? e.dataTransfer.files.length : -1});"
                "  });"
                "  return true; })");
    auto r = take_result(label, "listen");
    ASSERT_EQ(r["ok"], true) << r.dump();
}

void start() {
    static bool started = false;
    if (started) return;
    started = true;
    setenv("GDK_SCALE", "2", 1);
    build({}, {});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    struct Spec {
        const char* label;
        double y, height;
        bool drag_drop;
    } specs[] = {{"one", 40, 200, true}, {"two", 330, 150, false}};
    for (auto& s : specs) {
        fw::WindowConfig config;
        config.label = s.label;
        config.title = std::string("page ") + s.label;
        config.width = 300;
        config.height = s.height;
        config.x = 450;
        config.y = s.y;
        config.drag_drop_enabled = s.drag_drop;
        open_window(config);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        listen_in(s.label);
    }

    // What is dragged: a file and a folder, with a space and non-ASCII
    // letters (the URIs carry them percent-encoded).
    auto& f = fixture();
    auto file = state().root / "drag" / "a file.txt";
    auto folder = state().root / "drag" / "Földer ünï";
    fs::create_directories(folder);
    std::ofstream(file) << "x";
    f.paths = {file.string(), folder.string()};

    auto* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_unsetenv(launcher, "GDK_SCALE");
    std::string tool = ORVANTA_BINARY_DIR "/tests/tools/drag_source";
    std::vector<const char*> argv = {tool.c_str(), "orvanta-drag-source", "40", "100"};
    for (auto& p : f.paths) argv.push_back(p.c_str());
    argv.push_back(nullptr);
    GError* failed = nullptr;
    f.source = g_subprocess_launcher_spawnv(launcher, argv.data(), &failed);
    g_object_unref(launcher);
    ASSERT_NE(f.source, nullptr) << "cannot start " << tool << ": " << failed->message;

    auto found = xdotool({"search", "--sync", "--onlyvisible", "--name", "^orvanta-drag-source$"});
    auto id = found.out.substr(0, found.out.find('\n'));
    auto geometry = xdotool({"getwindowgeometry", "--shell", id}).out;
    auto field = [&](const char* key) {
        auto at = geometry.find(std::string(key) + "=");
        return std::atoi(geometry.c_str() + at + std::strlen(key) + 1);
    };
    f.source_center = {field("X") + field("WIDTH") / 2, field("Y") + field("HEIGHT") / 2};
}

class DragDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        start();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(fixture().source, nullptr);
    }
    static void TearDownTestSuite() {
        if (auto* source = fixture().source) {
            g_subprocess_force_exit(source);
            g_subprocess_wait(source, nullptr, nullptr);
            g_object_unref(source);
            fixture().source = nullptr;
        }
    }
};

// The web view's top-left corner on the screen, in device pixels.
Point view_origin(const std::string& label) {
    auto* view = web_view(label);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(view), &x, &y);
    int scale = gtk_widget_get_scale_factor(view);
    return {x * scale, y * scale};
}

// Waits until the pointer is there (xdotool's --sync waits for a change, so
// a move to where the pointer already is would wait in vain).
void move(Point p) {
    static Point last{-1, -1};
    if (p.x == last.x && p.y == last.y) return;
    xdotool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)});
    last = p;
}

// Moves in steps, as a hand does: every step is one pointer motion.
void glide(Point from, Point to, int steps = 12) {
    for (int i = 1; i <= steps; ++i) move({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
}

// Presses on the source once its last drag has ended.
Point press_on_source() {
    xdotool({"search", "--sync", "--name", "^orvanta-drag-source$"});
    move(fixture().source_center);
    xdotool({"mousedown", "1"});
    return fixture().source_center;
}

// The payload of the first `event` the page reported (that `also` accepts), if one comes.
std::optional<Json> take_event(const std::string& label, const std::string& event,
                               const std::function<bool(const Json&)>& also = {}, double seconds = 30) {
    auto r = take_report(label, [&](const Json& v) {
        return v.is_object() && v.value("event", "") == event && (!also || also(v["payload"]));
    }, seconds);
    if (r.is_null()) return std::nullopt;
    return r["payload"];
}

Json expect_event(const std::string& label, const std::string& event, const std::function<bool(const Json&)>& also = {}) {
    auto payload = take_event(label, event, also);
    EXPECT_TRUE(payload) << label << " did not receive " << event;
    return payload.value_or(Json());
}

// Hovers at `to` (the screen point of the page's `at`), as a hand does, until
// the page has the drag there: the source passes on one motion per answer of
// the target, and a motion made while it waits is only passed on with the next.
void hover_until_over(const std::string& label, Point to, Json at) {
    auto there = [&](const Json& p) { return p["position"] == at; };
    for (int i = 0; i < 60; ++i) {
        if (take_event(label, "orvanta://drag-over", there, 0.5)) return;
        move({to.x + 1, to.y});
        move(to);
    }
    ADD_FAILURE() << label << " never had the drag at " << at.dump();
}

// Every report the page sent before this call has arrived afterwards.
void barrier(const std::string& label) {
    eval(label, "T.report({barrier: true})");
    take_report(label, [](const Json& v) { return v.is_object() && v.contains("barrier"); });
}

bool has_event(const std::string& label, const std::string& event) {
    return has_report(label, [&](const Json& v) { return v.is_object() && v.value("event", "") == event; });
}

bool has_dom_event(const std::string& label) {
    return has_report(label, [](const Json& v) { return v.is_object() && v.contains("dom"); });
}

Json position(int x, int y) { return Json{{"x", x}, {"y", y}}; }

}  // namespace

TEST_F(DragDropTest, DropReachesThePageWithPathsAndPhysicalPosition) {
    auto& f = fixture();
    auto origin = view_origin("one");
    Point first{origin.x + 200, origin.y + 120}, second{origin.x + 260, origin.y + 180};

    glide(press_on_source(), first);
    auto enter = expect_event("one", "orvanta://drag-enter");
    EXPECT_EQ(enter["paths"], Json(f.paths));
    // Wherever the drag came in: inside the view (600 x 400 device pixels).
    int x = enter["position"].value("x", -1), y = enter["position"].value("y", -1);
    EXPECT_TRUE(x >= 0 && x <= 600 && y >= 0 && y <= 400) << enter.dump();

    glide(first, second, 6);
    hover_until_over("one", second, position(260, 180));

    xdotool({"mouseup", "1"});
    auto drop = expect_event("one", "orvanta://drag-drop");
    EXPECT_EQ(drop["paths"], Json(f.paths));
    EXPECT_EQ(drop["position"], position(260, 180)) << drop.dump();

    barrier("one");
    EXPECT_FALSE(has_event("one", "orvanta://drag-leave")) << "a drop is not also a leave";
    EXPECT_FALSE(has_dom_event("one")) << "the web view itself never saw the drag";
    EXPECT_FALSE(has_event("two", "orvanta://drag-enter")) << "events go to the window under the drag only";
    state().reports.clear();
}

TEST_F(DragDropTest, DragThatLeavesWithoutDroppingSendsLeave) {
    auto& f = fixture();
    auto origin = view_origin("one");
    Point inside{origin.x + 100, origin.y + 60};

    glide(press_on_source(), inside);
    auto enter = expect_event("one", "orvanta://drag-enter");
    EXPECT_EQ(enter["paths"], Json(f.paths));

    // Out onto the bare desktop, and let go there.
    Point away{origin.x - 300, origin.y + 500};
    glide(inside, away);
    auto leave = expect_event("one", "orvanta://drag-leave");
    EXPECT_TRUE(leave.is_null()) << leave.dump();
    xdotool({"mouseup", "1"});

    barrier("one");
    EXPECT_FALSE(has_event("one", "orvanta://drag-drop"));
    EXPECT_FALSE(has_dom_event("one"));
    state().reports.clear();
}

TEST_F(DragDropTest, WindowWithDragDropOffLeavesTheDragToThePage) {
    auto origin = view_origin("two");
    Point target{origin.x + 150, origin.y + 80};

    glide(press_on_source(), target);
    // Let go once the page has taken the drag (it accepts it in its first
    // dragover) and the source has heard so, with one more motion: a drop
    // before that is not the page's.
    Point end{target.x + 20, target.y + 10};
    bool over = false;
    for (int i = 0; i < 60 && !over; ++i) {
        over = !take_report("two", [](const Json& v) { return v.is_object() && v.value("dom", "") == "dragover"; }, 0.5)
                    .is_null();
        move(i % 2 ? target : end);
    }
    ASSERT_TRUE(over) << "the page never had the drag";
    move({end.x + 1, end.y});
    move(end);
    xdotool({"mouseup", "1"});

    auto dom_drop = take_report("two", [](const Json& v) { return v.is_object() && v.value("dom", "") == "drop"; });
    ASSERT_FALSE(dom_drop.is_null()) << "the page's own drop handler did not run";
    barrier("two");
    for (auto* event : kEvents) EXPECT_FALSE(has_event("two", event)) << event;
    state().reports.clear();
}
