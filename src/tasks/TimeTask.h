#pragma once
// One task as stored: the ten fields of a database record, in field order.
#include <string>

namespace vornix {

// Field numbers as every read and write of the database uses them.
enum TaskField : int {
    kFieldStarted = 1,  // 启动
    kFieldFixedPoint,   // 类型
    kFieldLoop,         // 循环
    kFieldTime,         // 时间, the schedule text
    kFieldPopup,        // 提示
    kFieldAudio,        // 音频
    kFieldOpen,         // 打开
    kFieldVisit,        // 访问
    kFieldClose,        // 关闭
    kFieldNotes,        // 备注
};
inline constexpr int kTaskFieldCount = 10;

struct TimeTask {
    bool started = false;
    bool fixedPoint = false;
    bool loop = false;
    std::string time;
    std::string popup;
    std::string audio;
    std::string open;
    std::string visit;
    std::string close;
    std::string notes;

    bool operator==(const TimeTask&) const = default;
};

}  // namespace vornix
