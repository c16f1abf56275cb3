// Writes the calendar feed of a task list as seen from 2026-12-31 12:00 local
// time, then runs the scheduler's own tick once for every second from then to
// the end of 2027 on a clock that follows the local zone (TZ), and prints, per
// task, the local moments at which it fired in 2027.
//
//   fire_days <tasks.json> <feed.ics out> <fires.json out> [--sync]
//
// With --sync the calendar holds the events the sync writes (the local zone's
// TZID, one event per started clock-time task) instead of the feed.
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CalendarFeed.h"
#include "platform/LocalZone.h"
#include "scheduler/SchedulerTick.h"
#include "sync/TaskEvent.h"
#include "sync/ZoneName.h"
#include "tasks/TaskRecord.h"

namespace {

using namespace vornix;

std::time_t LocalMoment(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

class ZoneClock final : public Clock {
public:
    std::time_t now = 0;
    LocalTime LocalNow() const override { return LocalTimeAt(now); }
    std::int64_t SteadyMilliseconds() const override { return static_cast<std::int64_t>(now) * 1000; }
    void SleepMilliseconds(int) const override {}
    std::int64_t WallSeconds() const override { return now; }
};

class List final : public TaskListPort {
public:
    explicit List(TaskStateList states) : states_(std::move(states)) {}
    int TaskCount() override { return static_cast<int>(states_.size()); }
    int FirstSelectedRow() override { return -1; }
    TaskState& State(int row) override { return states_[static_cast<std::size_t>(row)]; }
    TaskState* StateArray() override { return states_.data(); }
    void SwitchOff(int row) override { states_[static_cast<std::size_t>(row)].started = false; }
    void SetStatusPart(int, const std::string&) override {}

private:
    TaskStateList states_;
};

// The lines from BEGIN:<name> to END:<name> (the first such block).
std::string Block(const std::string& text, const std::string& name)
{
    const auto from = text.find("BEGIN:" + name + "\r\n");
    const std::string end = "END:" + name + "\r\n";
    const auto to = text.find(end, from);
    return from == std::string::npos || to == std::string::npos ? std::string() : text.substr(from, to + end.size() - from);
}

// The sync's events of the started tasks in one calendar; uids[i] is task i's.
std::string SyncCalendar(const std::vector<TimeTask>& tasks, const EventContext& context, std::vector<std::string>& uids)
{
    std::string zone, events;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (!tasks[i].started)
            continue;
        const std::string uid = "row-" + std::to_string(i + 1);
        const auto text = WriteTaskEvent(tasks[i], uid, context);
        if (!text)
            continue;
        uids[i] = uid;
        if (zone.empty())
            zone = Block(*text, "VTIMEZONE");
        events += Block(*text, "VEVENT");
    }
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Vornix//sync check//ZH\r\n" + zone + events +
           "END:VCALENDAR\r\n";
}

std::string Text(const LocalTime& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

// The file's tasks as a database may hold them: without the import's checks,
// which refuse some schedules older versions stored (weekday rules with no day).
std::vector<TimeTask> StoredTasks(const std::string& bytes)
{
    std::vector<TimeTask> tasks;
    const nlohmann::json file = nlohmann::json::parse(bytes);
    for (const nlohmann::json& j : file.at("tasks")) {
        TimeTask t;
        t.started = j.at("启动").get<bool>();
        t.fixedPoint = j.at("类型").get<bool>();
        t.loop = j.at("循环").get<bool>();
        t.time = j.at("时间").get<std::string>();
        t.popup = j.at("提示").get<std::string>();
        t.audio = j.at("音频").get<std::string>();
        t.open = j.at("打开").get<std::string>();
        t.visit = j.at("访问").get<std::string>();
        t.close = j.at("关闭").get<std::string>();
        t.notes = j.at("备注").get<std::string>();
        tasks.push_back(std::move(t));
    }
    return tasks;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool sync = argc == 5 && std::string(argv[4]) == "--sync";
    if (argc != 4 && !sync) {
        std::cerr << "usage: fire_days <tasks.json> <feed.ics> <fires.json> [--sync]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::vector<TimeTask> tasks = StoredTasks(bytes.str());

    const std::time_t start = LocalMoment(2026, 12, 31, 12, 0, 0);
    const std::time_t end = LocalMoment(2028, 1, 1, 0, 0, 0);
    CalendarContext context;
    context.now = LocalTimeAt(start);
    context.stamp = start;
    context.jumps = ForwardClockJumps(start - 86400, start + kCalendarExceptionYears * 366LL * 86400);
    const CalendarFeed feed = WriteCalendar(tasks, context);
    std::vector<std::string> syncUids(tasks.size());
    if (sync) {
        EventContext events;
        events.now = context.now;
        events.stamp = context.stamp;
        events.zone = LocalZoneName();
        events.jumps = context.jumps;
        std::ofstream(argv[2], std::ios::binary) << SyncCalendar(tasks, events, syncUids);
    } else {
        std::ofstream(argv[2], std::ios::binary) << feed.text;
    }

    TaskStateList states;
    for (const TimeTask& t : tasks)
        states.push_back(ParseRecord(t));
    List list(std::move(states));
    ZoneClock clock;
    ClockShifts shifts;
    std::vector<std::vector<std::string>> fires(tasks.size());
    const ActionLauncher launch = [&](int position, const TaskState&) {
        const LocalTime t = clock.LocalNow();
        if (t.year == 2027)
            fires[static_cast<std::size_t>(position - 1)].push_back(Text(t));
    };
    for (clock.now = start; clock.now < end; ++clock.now)
        RunSchedulerTick(list, clock, launch, &shifts);

    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        std::string uid = syncUids[i];
        for (const CalendarEvent& e : sync ? std::vector<CalendarEvent>() : feed.events)
            if (e.row == static_cast<int>(i) + 1)
                uid = e.uid;
        out.push_back({{"row", i + 1},
                       {"time", tasks[i].time},
                       {"fixedPoint", tasks[i].fixedPoint},
                       {"started", tasks[i].started},
                       {"uid", uid},
                       {"fires", fires[i]}});
    }
    std::ofstream(argv[3], std::ios::binary) << out.dump(1) << "\n";
    return 0;
}
