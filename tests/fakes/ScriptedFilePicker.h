/*
 * Each dialog call records its kind and request in shown, then takes the next answer from the
 * front of the script. An empty answer, or an empty script, reads as a cancelled dialog.
 * Single-file dialogs use the first queued name and drop the rest, so queuing {"a", "b"} for
 * OpenFile returns "a".
 */
#pragma once
// Answers file dialogs from a script and records every dialog shown.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "editor/FilePicker.h"

namespace vornix::test {

class ScriptedFilePicker final : public FilePicker {
public:
    enum class Kind { Open, OpenMany, Save };
    struct Shown {
        Kind kind;
        FileDialogRequest request;
    };

    // Next answer: the chosen files, or none for a cancelled dialog.
    void Queue(std::vector<std::string> files) { script_.push_back(std::move(files)); }
    // Queues an empty list, which all three dialogs read as cancelled.
    void QueueCancel() { script_.push_back({}); }

    std::optional<std::string> OpenFile(const FileDialogRequest& r) override
    {
        auto files = Next(Kind::Open, r);
        return files.empty() ? std::nullopt : std::optional<std::string>(files.front());
    }
    std::vector<std::string> OpenFiles(const FileDialogRequest& r) override
    {
        return Next(Kind::OpenMany, r);
    }
    std::optional<std::string> SaveFile(const FileDialogRequest& r) override
    {
        auto files = Next(Kind::Save, r);
        return files.empty() ? std::nullopt : std::optional<std::string>(files.front());
    }

    // Filled in call order, including dialogs that found no scripted answer.
    std::vector<Shown> shown;

private:
    std::vector<std::string> Next(Kind kind, const FileDialogRequest& r)
    {
        shown.push_back({kind, r});
        // A dialog shown after the script ran out is still recorded and answers as cancelled.
        if (script_.empty())
            return {};
        auto files = std::move(script_.front());
        script_.pop_front();
        return files;
    }

    std::deque<std::vector<std::string>> script_;
};

}  // namespace vornix::test
