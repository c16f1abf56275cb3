#pragma once
// File dialogs behind one interface, so the editor's browse buttons and the
// text entry dialog can be driven by tests.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornix {

struct FileDialogRequest {
    std::string title;
    // "name|patterns|name|patterns|..." with ';' between patterns.
    std::string filter;
    int filterIndex = 1;      // 1-based filter chosen at start
    std::string initialFile;  // empty: none
    std::string defaultSuffix;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual std::optional<std::string> OpenFile(const FileDialogRequest& request) = 0;
    // Several files in the order the dialog returns them; empty when cancelled.
    virtual std::vector<std::string> OpenFiles(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
    bool operator==(const FileFilter&) const = default;
};

// Splits a "name|patterns|..." filter; line breaks and blanks around names are
// dropped and a trailing empty entry is ignored.
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

}  // namespace vornix
