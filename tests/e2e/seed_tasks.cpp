// Writes tasks into the task database of VORNIX_HOME before an end-to-end run:
// seed_tasks <program to open> <seconds> appends a started, looping count-down
// of that many seconds whose action opens the program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/AppPaths.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskDatabasePassword.h"
#include "tasks/TaskDatabaseStartup.h"
#include "tasks/TaskRecord.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: seed_tasks <program> <seconds>\n");
        return 2;
    }
    vornix::TimeTask task;
    task.started = true;
    task.fixedPoint = false;
    task.loop = true;
    task.time = vornix::ComposeTimerTime(false, std::atoi(argv[2]));
    task.open = argv[1];
    vornix::TaskDatabase db;
    if (!vornix::OpenTaskDatabase(db, vornix::TaskDatabasePath(),
                                  vornix::TaskDatabasePassword(vornix::SettingsFilePath())) ||
        !db.AppendTask(task)) {
        std::fprintf(stderr, "%s\n", db.LastErrorText().c_str());
        return 1;
    }
    return 0;
}
