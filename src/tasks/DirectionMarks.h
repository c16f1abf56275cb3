#pragma once
// Invisible characters that change the order text is shown in: embeddings,
// overrides, isolates and marks. In a path, a program or an address they can
// make it show as another ("invoice\u202Egpj.exe" shows as "invoiceexe.jpg"),
// so the fields that name what a task opens refuse them.
#include <optional>
#include <string>
#include <string_view>

#include "tasks/TimeTask.h"

namespace vornix {

inline constexpr const char* kDirectionMarkProblem = "含有改变文字方向的格式字符";

bool IsDirectionMark(char32_t c);

// Whether the UTF-8 text holds one (invalid bytes are no such character).
bool HasDirectionMark(std::string_view utf8);

// The first of 音频, 打开 and 访问 that holds one.
std::optional<TaskField> FieldWithDirectionMark(const TimeTask& task);

}  // namespace vornix
