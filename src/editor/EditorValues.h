#pragma once
// What the task editor's controls hold, without the window: the dialog reads
// and sets its controls through this, and the record conversion works on it.
#include <array>
#include <string>

#include "tasks/TaskRecord.h"

namespace vornix {

enum class TimerKind { CountUp, CountDown, SystemTiming };

struct EditorValues {
    bool fixedPoint = true;  // 单选框固定点 (otherwise 单选框定时器)
    FixedDay day = FixedDay::EveryDay;  // 单选框每天 / 仅一次 / 星期 / 日期
    std::array<bool, 7> weekdays{};     // 选择框一 .. 选择框日
    bool weekLimit = false;             // 选择框限定周
    std::array<bool, 5> weeks{};        // 选择框周一 .. 周四, 选择框尾余
    double date = 0.0;                  // 日期框
    std::string time = "00:00:00";      // 编辑框时间

    TimerKind timer = TimerKind::CountDown;  // 单选框正计时 / 倒计时 / 系统计时
    bool loop = false;                       // 选择框循环启动
    std::string amount;                      // 编辑框计时
    int unitIndex = 0;                       // 组合框单位
    std::string hours, minutes, seconds;     // 编辑框时 / 分 / 秒
    std::string systemTime = "00:00:00";     // 编辑框系统计时

    bool popupOn = true;  // 选择框弹出提示
    std::string popup = "这里填您想要提示自己的信息";
    bool audioOn = false;
    std::string audio = "选择一个具有意义的音频来提示";
    bool openOn = false;
    std::string open = "运行程序、文件或路径(多条用“|”分隔)";
    bool visitOn = false;
    std::string visit = "调用浏览器打开一个网址(多条用“|”分隔)";
    bool closeOn = false;  // 选择框关闭电脑
    int closeIndex = 0;    // 组合框关闭电脑, -1 none
    bool forced = false;   // 选择框强制执行

    bool startNow = false;  // 选择框立即启动
    bool notesOn = false;   // 选择框备注信息
    std::string notes;      // 编辑框备注信息

    bool operator==(const EditorValues&) const = default;
};

}  // namespace vornix
