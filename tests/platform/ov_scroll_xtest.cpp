// The scroll-event helper: its command line, report line and exit statuses,
// and wheel clicks that reach the window under the target point.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_process.hpp"
#include "platform/x_test_support.hpp"

namespace orvanta::test {
namespace {

const std::string kProgram = ORVANTA_BINARY_DIR "/helpers/ov_scroll/ov_scroll";
const std::string kUsage = "usage: ov_scroll <x> <y> <pixel_delta> <steps> <delay_ms> [tap]\n";

// `pump` is handed to run_child for tests whose own window must handle events while the helper
// runs; the others leave it empty.
ChildResult scroll(const std::vector<std::string>& args, const std::function<void()>& pump = {}) {
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(argv, Stdin::null, pump);
}

// The target is what was asked for and may lie off the screen; the cursor is where the pointer
// really is. The two differ when the server clamps the move or no move was wanted.
std::string report(long long tx, long long ty, int cx, int cy) {
    return "ov_scroll: target=(" + std::to_string(tx) + "," + std::to_string(ty) + ") actual_cursor=(" +
           std::to_string(cx) + "," + std::to_string(cy) + ")\n";
}

TEST(OvScroll, BadCommandLinesPrintTheUsage) {
    // Each number must fill its whole word, without spaces, units, hex or infinities. Coordinates
    // may have a fraction, but the delta may not ("1.5"). 9223372036854775808 is 2^63, one more
    // than a signed 64-bit integer holds, and 3000000000 is too large for a signed 32-bit one.
    // Steps must be at least 1.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"1", "2", "3", "4"},
        {"12px", "0", "0", "1", "0"},
        {" 12", "0", "0", "1", "0"},
        {"12 ", "0", "0", "1", "0"},
        {"", "0", "0", "1", "0"},
        {"0x10", "0", "0", "1", "0"},
        {"1e", "0", "0", "1", "0"},
        {"e5", "0", "0", "1", "0"},
        {".", "0", "0", "1", "0"},
        {"+-1", "0", "0", "1", "0"},
        {"1,5", "0", "0", "1", "0"},
        {"nan", "0", "0", "1", "0"},
        {"inf", "0", "0", "1", "0"},
        {"1e300", "0", "0", "1", "0"},
        {"1", "y", "0", "1", "0"},
        {"1", "2", "1.5", "1", "0"},
        {"1", "2", "+-3", "1", "0"},
        {"1", "2", "-", "1", "0"},
        {"1", "2", "", "1", "0"},
        {"1", "2", " 3", "1", "0"},
        {"1", "2", "9223372036854775808", "1", "0"},
        {"1", "2", "3000000000", "1", "0"},
        {"1", "2", "-10", "0", "0"},
        {"1", "2", "-10", "-1", "0"},
        {"1", "2", "-10", "1e1", "0"},
        {"1", "2", "-10", "1", "x"},
        {"1", "2", "-10", "1", ""},
    };
    for (const auto& args : cases) {
        auto r = scroll(args);
        std::string shown;
        // The quotes make empty words and stray spaces visible in a failure message.
        for (const auto& a : args) shown += "'" + a + "' ";
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(r.err, kUsage) << shown;
        EXPECT_EQ(r.out, "") << shown;
    }
}

TEST(OvScroll, GoodCommandLinesMoveThePointerAndReport) {
    XClient x;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Fractions are cut towards zero: 50.9 gives 50 and -0.5 gives 0. The target 5000 is reported
    // as asked while the cursor stops at 1919, the last column. A negative delay is accepted, and
    // so are empty, odd or surplus words after the fifth; none of those shown here stops the
    // pointer move.
    const Case cases[] = {
        {{"100", "200", "0", "1", "0"}, report(100, 200, 100, 200)},
        {{"1e2", "2E1", "0", "1", "0"}, report(100, 20, 100, 20)},
        {{"+50.9", "-0.5", "0", "1", "0"}, report(50, 0, 50, 0)},
        {{".5", "7.", "0", "1", "0"}, report(0, 7, 0, 7)},
        {{"5000", "300", "0", "1", "0"}, report(5000, 300, 1919, 300)},
        {{"100", "200", "+0", "1", "-5"}, report(100, 200, 100, 200)},
        {{"101", "201", "0", "1", "0", "1"}, report(101, 201, 101, 201)},
        {{"102", "202", "0", "1", "0", "0"}, report(102, 202, 102, 202)},
        {{"103", "203", "0", "1", "0", ""}, report(103, 203, 103, 203)},
        {{"104", "204", "0", "1", "0", "word"}, report(104, 204, 104, 204)},
        {{"105", "205", "0", "1", "0", "0", ""}, report(105, 205, 105, 205)},
        {{"106", "206", "0", "1", "0", "0", "word"}, report(106, 206, 106, 206)},
        {{"107", "207", "0", "1", "0", "0", "1", "extra"}, report(107, 207, 107, 207)},
    };
    for (const auto& c : cases) {
        auto r = scroll(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }

    // 0 as the seventh argument leaves the pointer where it is.
    XWarpPointer(x.d(), None, x.root(), 0, 0, 0, 0, 10, 20);
    // The helper reads the pointer over its own connection, so the warp has to be done before it
    // starts; otherwise it might report the old place instead of (10, 20).
    XSync(x.d(), False);
    auto r = scroll({"300", "400", "0", "1", "0", "0", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, report(300, 400, 10, 20));
}

// A plain window that counts the wheel clicks it receives.
class WheelCounter {
public:
    explicit WheelCounter(XClient& x) : x_(x) {
        XClient::Options o;
        // The window manager leaves such a window alone, so it really covers 200 to 599 both ways:
        // the target (400, 400) is its middle and (900, 900) is outside.
        o.override_redirect = true;
        o.event_mask = ButtonPressMask | StructureNotifyMask;
        w_ = x.create(200, 200, 400, 400, o);
        EXPECT_TRUE(x.map_and_wait(w_));
    }
    // Uses the client's connection, so the XClient has to outlive the counter; the tests declare
    // it first.
    ~WheelCounter() { XDestroyWindow(x_.d(), w_); }

    // Clicks of buttons 4 (up) and 5 (down) since the last call.
    std::pair<int, int> take() {
        std::pair<int, int> n{0, 0};
        // The round trip brings in every event the server has already sent. The loop then empties
        // the queue, dropping other event types, so the next call counts only newer clicks.
        XSync(x_.d(), False);
        while (XPending(x_.d())) {
            XEvent ev;
            XNextEvent(x_.d(), &ev);
            if (ev.type != ButtonPress || ev.xbutton.window != w_) continue;
            if (ev.xbutton.button == 4) ++n.first;
            if (ev.xbutton.button == 5) ++n.second;
        }
        return n;
    }

private:
    XClient& x_;
    Window w_;
};

TEST(OvScroll, PixelDeltasBecomeWheelClicksAtTheTarget) {
    XClient x;
    WheelCounter counter(x);
    struct Case {
        std::vector<std::string> args;
        std::pair<int, int> clicks;  // up, down
    };
    // A click stands for 50 px and each step is rounded by itself: -116 / 50 = -2.32 gives 2
    // clicks, three times over 6, where -350 in one step would be 7. What the division leaves over
    // goes to the last step, hence 118. A step of -5 px still gives one click, a step of 0 gives
    // none.
    const Case cases[] = {
        // -116, -116, -118 px: two clicks down each.
        {{"400", "400", "-350", "3", "15"}, {0, 6}},
        {{"400", "400", "120", "1", "0"}, {2, 0}},
        {{"400", "400", "-10", "2", "0"}, {0, 2}},   // a small amount is still one click
        {{"400", "400", "-1", "3", "0"}, {0, 1}},    // 0, 0, -1
        {{"400", "400", "0", "4", "0"}, {0, 0}},
        {{"400", "400", "-75", "1", "0"}, {0, 2}},   // 1.5 clicks round to 2
        {{"400", "400", "-74", "1", "0"}, {0, 1}},
        {{"400", "400", "-350", "3", "0", "1"}, {0, 6}},  // session tap posts alike
    };
    for (const auto& c : cases) {
        auto r = scroll(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::pair<int, int> got;
        // The clicks are posted before the helper exits; the server may still
        // be delivering them.
        std::pair<int, int> total{0, 0};
        wait_until(
            [&] {
                // take() forgets what it returns, so clicks that arrive in several batches have to
                // be added up here.
                got = counter.take();
                total.first += got.first;
                total.second += got.second;
                // When no clicks are expected the condition is never true, so the full 200 ms pass
                // and a stray click has time to show up. Otherwise the wait ends as soon as the
                // total matches.
                return total == c.clicks && c.clicks != std::pair<int, int>{0, 0};
            },
            std::chrono::milliseconds(c.clicks == std::pair<int, int>{0, 0} ? 200 : 3000));
        EXPECT_EQ(total, c.clicks) << c.args[2] << " in " << c.args[3];
    }

    // Without the pointer move the clicks go where the pointer is: outside.
    XWarpPointer(x.d(), None, x.root(), 0, 0, 0, 0, 900, 900);
    XSync(x.d(), False);
    ASSERT_EQ(scroll({"400", "400", "-350", "3", "0", "0", "0"}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(counter.take(), (std::pair<int, int>{0, 0}));
}

// The helper in a session: runs written to its standard input one a line,
// each answered on its standard output once its clicks are posted.
class Session {
public:
    Session() {
        int in[2], out[2];
        EXPECT_EQ(pipe(in), 0);
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        // If the helper kept the write end of its own input pipe, it would never see the end of
        // that input and end() would wait forever.
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str()), const_cast<char*>("--session"), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, kProgram.c_str(), &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        // With our copy of the write end closed, a helper that dies makes read() in ask() return 0
        // instead of blocking.
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Session() {
        // Closing the input comes before the wait because its end is what makes the helper exit.
        // After end() both members are -1, so nothing is closed or waited for twice.
        if (in_ >= 0) close(in_);
        close(out_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }

    // Writes `line` and answers the line the helper writes back.
    std::string ask(const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(write(in_, text.data(), text.size()), ssize_t(text.size()));
        std::string answer;
        // Reading one byte at a time stops right at the newline and leaves any later answer in the
        // pipe. If the helper has gone, the answer is a bare newline, which matches no expected
        // line.
        char c;
        while (read(out_, &c, 1) == 1 && c != '\n') answer += c;
        return answer + "\n";
    }
    // Ends its input; answers its exit status.
    int end() {
        close(in_);
        in_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // -1 stands for a helper that did not exit by itself, such as one killed by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
};

TEST(OvScroll, ASessionPostsEveryRunItReadsAndAnswersEach) {
    XClient x;
    WheelCounter counter(x);
    XWarpPointer(x.d(), None, x.root(), 0, 0, 0, 0, 900, 900);
    XSync(x.d(), False);
    struct Case {
        std::string line;
        std::string answer;
        std::pair<int, int> clicks;  // up, down
    };
    const std::string usage(kUsage);
    // The order matters, since the pointer stays where the previous run left it. The last line
    // targets (420, 430) without a move, so its report still shows the cursor at (410, 420) from
    // the line before. Bad lines get the usage on standard output here, as the answer to that
    // line.
    const Case cases[] = {
        {"400 400 -350 3 15", report(400, 400, 400, 400), {0, 6}},
        {"400 400 120 1 0", report(400, 400, 400, 400), {2, 0}},
        {"400 400 -100 2 15 0 0", report(400, 400, 400, 400), {0, 2}},  // the pointer is there already
        {"bad line", usage, {0, 0}},                                     // answered, and the session goes on
        {"1 2 3 4", usage, {0, 0}},
        {"", usage, {0, 0}},
        {"410  420 -50 1 0", report(410, 420, 410, 420), {0, 1}},  // words apart by more than one space
        {"420 430 -50 1 0 0 0", report(420, 430, 410, 420), {0, 1}},  // no pointer move: it stays
    };
    // One helper serves all the cases, so the lines after "bad line" also show that a refused line
    // does not end the session.
    Session session;
    for (const auto& c : cases) {
        EXPECT_EQ(session.ask(c.line), c.answer) << c.line;
        std::pair<int, int> total{0, 0};
        wait_until(
            [&] {
                auto got = counter.take();
                total.first += got.first;
                total.second += got.second;
                return total == c.clicks && c.clicks != std::pair<int, int>{0, 0};
            },
            std::chrono::milliseconds(c.clicks == std::pair<int, int>{0, 0} ? 200 : 3000));
        EXPECT_EQ(total, c.clicks) << c.line;
    }
    EXPECT_EQ(session.end(), 0) << "the end of its input ends it";
}

TEST(OvScroll, ScrollsARealScrollableView) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // A popup is not placed by the window manager, so the view covers x 700 to 999 and y 100 to
    // 399, and the target (850, 250) is its middle.
    GtkWidget* win = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(win), 700, 100);
    gtk_window_set_default_size(GTK_WINDOW(win), 300, 300);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* tall = gtk_drawing_area_new();
    gtk_widget_set_size_request(tall, 280, 6000);
    gtk_container_add(GTK_CONTAINER(scrolled), tall);
    gtk_container_add(GTK_CONTAINER(win), scrolled);
    gtk_widget_show_all(win);
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    auto pump = [] {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    };
    ASSERT_TRUE(wait_until([&] {
        pump();
        // An upper bound above 5000 shows that the 6000 px child has been laid out. Before that
        // there is nothing to scroll and the clicks could be lost.
        return gtk_widget_get_mapped(win) && gtk_adjustment_get_upper(v) > 5000;
    }));
    EXPECT_EQ(gtk_adjustment_get_value(v), 0);

    // The window belongs to this process and no GTK main loop is running, so its events are
    // handled only when pump is called, here also while the helper runs.
    auto r = scroll({"850", "250", "-350", "3", "15"}, pump);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(wait_until([&] {
        pump();
        return gtk_adjustment_get_value(v) > 0;
    })) << "content moved towards its end";
    const double down = gtk_adjustment_get_value(v);

    r = scroll({"850", "250", "120", "1", "0"}, pump);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(wait_until([&] {
        pump();
        // Two clicks up after six down should not reach the top again, and how far one click
        // scrolls is GTK's choice, so only the direction is checked.
        return gtk_adjustment_get_value(v) < down;
    })) << "a positive delta scrolls back up";
    gtk_widget_destroy(win);
    pump();
}

}  // namespace
}  // namespace orvanta::test
