#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "fakes/ScriptedMessageBoxes.h"
#include "scheduler/qt/DesktopActions.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

class RecordingSink final : public StatusSink {
public:
    void SetStatusPart(int, const std::string&) override {}
};

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvGuard()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The real services wired together: a fired task's web address reaches
// xdg-open (a stand-in on PATH) and the owner waits for the task at the end.
// Nothing here closes the system, so the system bus is never reached.
TEST(DesktopActions, RunsATaskWithTheRealServices)
{
    const fs::path dir = fs::path(testing::TempDir()) / "vornix-desktop-actions";
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    const fs::path opened = dir / "opened";
    {
        std::ofstream script(dir / "bin" / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (dir / "tmp").string() << "\"\nmv \""
               << (dir / "tmp").string() << "\" \"" << opened.string() << "\"\n";
    }
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    EnvGuard path("PATH", (dir / "bin").string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    EnvGuard audio("SDL_AUDIODRIVER", "dummy");
    EnvGuard display("DISPLAY", "");

    test::ScriptedMessageBoxes boxes;
    RecordingSink status;
    {
        DesktopActions actions(boxes, status);
        TaskState task;
        task.visit = "http://example.com/a b";
        task.popup = "到点了";
        task.closeChoice = 5;  // monitor off: no display here, so nothing happens
        actions.Launcher()(1, task);
        // Monitor-off is carried out on this (the GUI) thread: keep it running
        // until the reminder, the last step, has been asked.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (boxes.Asked().empty() && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        actions.Runner().WaitAll();
        actions.Sound().StopAll();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(opened) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(opened);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "http://example.com/a b\n");
    ASSERT_EQ(boxes.Asked().size(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "到点了");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vornix
