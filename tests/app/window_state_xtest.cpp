// "window_state.json" written by the close handler of the panel window, from
// the window's real geometry on the X server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/window_state.hpp"
#include "support_app.hpp"

using namespace orvanta;
namespace fs = std::filesystem;

namespace {

// Calls the save handler with hand-built window events on a window the X server has really placed,
// then compares the bytes of the file in the app's data directory. The geometry has to be settled
// before each save, because the expected text holds the exact position and size. A file that can't
// be opened reads as empty text here, so a save that wrote nothing fails the comparison.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(WindowStateFile, WrittenWhenMainIsAskedToClose) {
    int code = test_support::run_test_app([](framework::App& app) {
        auto main = app.window("main");
        ASSERT_TRUE(main);
        const fs::path file = app.data_dir() / "window_state.json";
        std::error_code ec;
        // A file left by an earlier run would break the check below that no file exists. The
        // error-code form doesn't throw when there is nothing to remove.
        fs::remove(file, ec);

        ASSERT_TRUE(main->set_size({210, 640}));
        ASSERT_TRUE(main->set_position({1700, 40}));
        ASSERT_TRUE(main->show());
        ASSERT_TRUE(test_support::spin_until_placed(*main, 1700, 40, 210, 640));

        // Other window events write nothing.
        for (auto kind : {framework::WindowEvent::Kind::Moved, framework::WindowEvent::Kind::Resized,
                          framework::WindowEvent::Kind::Focused, framework::WindowEvent::Kind::Destroyed})
            app::save_window_state(app, *main, framework::WindowEvent(kind));
        EXPECT_FALSE(fs::exists(file));

        bool prevented = false;
        app::save_window_state(app, *main, framework::WindowEvent(framework::WindowEvent::Kind::CloseRequested, &prevented));
        EXPECT_FALSE(prevented) << "saving never keeps the window open";
        EXPECT_EQ(read_text(file), R"({"x":1700.0,"y":40.0,"width":210.0,"height":640.0})");

        // A later close request replaces the file whole.
        ASSERT_TRUE(main->set_position({0, 40}));
        // The X server applies a move some time after the request, so saving at once could still
        // record x 1700.
        ASSERT_TRUE(test_support::spin_until([&] {
            auto pos = main->outer_position();
            return pos && pos->x == 0;
        }));
        app::save_window_state(app, *main, framework::WindowEvent(framework::WindowEvent::Kind::CloseRequested, &prevented));
        EXPECT_EQ(read_text(file), R"({"x":0.0,"y":40.0,"width":210.0,"height":640.0})");
        fs::remove(file, ec);
    });
    EXPECT_EQ(code, 0);
}
