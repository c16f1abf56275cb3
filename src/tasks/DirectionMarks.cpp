/*
 * Scans UTF-8 text one code point at a time for the characters that reorder displayed text. It
 * reports the first of a task's audio, open and visit fields that holds one, checked in that fixed
 * order.
 */
#include "tasks/DirectionMarks.h"

#include <utility>

#include "platform/TextCodec.h"

namespace vornix {

bool IsDirectionMark(char32_t c)
{
    // Embeddings and overrides are U+202A to U+202E, isolates U+2066 to U+2069, and the single
    // marks are LRM, RLM and the Arabic letter mark.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

bool HasDirectionMark(std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        i += DecodeUtf8(utf8, i, c);
        if (IsDirectionMark(c))
            return true;
    }
    return false;
}

std::optional<TaskField> FieldWithDirectionMark(const TimeTask& task)
{
    const std::pair<TaskField, const std::string*> fields[] = {
        {kFieldAudio, &task.audio}, {kFieldOpen, &task.open}, {kFieldVisit, &task.visit}};
    for (const auto& [field, text] : fields)
        if (HasDirectionMark(*text))
            return field;
    return std::nullopt;
}

}  // namespace vornix
