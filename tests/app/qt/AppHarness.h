#pragma once
// The whole program started in a temporary home with every outside service faked.
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "app/Application.h"
#include "app/qt/FakeTray.h"
#include "fakes/FakeClock.h"
#include "fakes/FakePower.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSound.h"
#include "fakes/ScriptedMessageBoxes.h"
#include "fakes/TempHome.h"
#include "platform/AppPaths.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskDatabasePassword.h"
#include "tasks/TaskDatabaseStartup.h"

namespace vornix::test {

struct AppHarness {
    TempHome home;
    FakeClock clock{DateValueOf(2024, 1, 1, 8, 0, 0)};  // a Monday
    ScriptedMessageBoxes boxes{BoxAnswer::No};
    FakeSound sound;
    FakeShell shell;
    FakePower power;
    FakeTray tray;
    bool autostartOn = false;
    std::vector<bool> autostartWrites;
    std::vector<int> finishedCodes;
    std::chrono::milliseconds trayWait{30000};
    WakeTimer* wakeTimer = nullptr;
    std::unique_ptr<Application> app;
    // Boxes the program asks instead of `boxes` (a layer over them), if set.
    MessageBoxes* boxesInUse = nullptr;
    // The opener the program uses instead of `shell`, if set.
    ShellOpener* shellInUse = nullptr;

    ~AppHarness() { Stop(); }

    // Writes tasks into the database file before the program starts.
    void Seed(const std::vector<TimeTask>& tasks)
    {
        TaskDatabase db;
        ASSERT_TRUE(OpenTaskDatabase(db, TaskDatabasePath(), TaskDatabasePassword(SettingsFilePath())))
            << db.LastErrorText();
        ASSERT_TRUE(db.AppendTasks(tasks)) << db.LastErrorText();
    }

    bool Start(QStringList args = {QStringLiteral("Vornix时间")}, bool manualTicks = true)
    {
        app = std::make_unique<Application>(AppServices{
            boxesInUse ? *boxesInUse : boxes, clock, sound, shellInUse ? *shellInUse : shell, power, tray, [this] { return autostartOn; },
            [this](bool on) {
                autostartWrites.push_back(on);
                autostartOn = on;
                return true;
            },
            trayWait, nullptr, wakeTimer});
        QObject::connect(app.get(), &Application::finished, [this](int code) { finishedCodes.push_back(code); });
        if (!app->Start(args))
            return false;
        // Ticks are driven by hand against the fake clock.
        if (manualTicks) {
            Window()->RunTimer()->stop();
            Window()->Timer1()->stop();
        }
        app->Show();
        return true;
    }

    void Stop()
    {
        if (app)
            app->WaitForActions();
        app.reset();
    }

    bool Restart(QStringList args = {QStringLiteral("Vornix时间")})
    {
        Stop();
        return Start(args);
    }

    MainWindow* Window() const { return app->Window(); }
};

inline TimeTask MakeTask(bool started, bool fixedPoint, bool loop, std::string time,
                         std::string popup = {}, std::string notes = {})
{
    TimeTask t;
    t.started = started;
    t.fixedPoint = fixedPoint;
    t.loop = loop;
    t.time = std::move(time);
    t.popup = std::move(popup);
    t.notes = std::move(notes);
    return t;
}

// A menu entry by its object name, or the command a toolbar button carries by
// the button's name ("toolTray").
inline QAction* CommandNamed(QWidget* window, const char* name)
{
    const QString objectName = QString::fromLatin1(name);
    if (auto* action = window->findChild<QAction*>(objectName))
        return action;
    auto* button = window->findChild<QToolButton*>(objectName);
    return button ? button->defaultAction() : nullptr;
}

}  // namespace vornix::test
