#pragma once
// Tasks of every schedule form, with the texts a real list holds, for the
// benchmarks that fill a database.
#include <string>

#include "tasks/TimeTask.h"

namespace vornix::bench {

inline TimeTask MakeTask(int i)
{
    static const char* times[] = {"每天 07:00:00", "星期一三五 08:30:00 周限一三五",
                                  "2010年7月6日 12:00:00", "倒计时 5400 (1.5 时)",
                                  "系统计时 01:30:00", "仅一次 23:30:00"};
    TimeTask t;
    t.started = i % 2 == 0;
    t.fixedPoint = i % 6 < 3 || i % 6 == 5;
    t.loop = i % 3 == 0;
    t.time = times[i % 6];
    t.popup = "第 " + std::to_string(i) + " 个任务：该休息一下了，喝杯水。";
    t.audio = i % 4 == 0 ? "/home/user/音乐/提醒.mp3" : "";
    t.open = i % 5 == 0 ? "/usr/bin/gedit|/home/user/文档/计划.txt" : "";
    t.visit = i % 7 == 0 ? "https://example.org/page/" + std::to_string(i) : "";
    t.close = i % 11 == 0 ? "关灯(关闭显示器以省电)" : "";
    t.notes = "备注 " + std::to_string(i);
    return t;
}

}  // namespace vornix::bench
