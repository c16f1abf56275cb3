#pragma once
// The real file dialogs (Qt's own, so they behave the same on every desktop).
#include <QPointer>
#include <QWidget>

#include "editor/FilePicker.h"

class QFileDialog;

namespace vornix {

class QtFilePicker final : public FilePicker {
public:
    explicit QtFilePicker(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
    std::vector<std::string> OpenFiles(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override;

    // The name filters and the one chosen at start, as Qt writes them.
    static QStringList NameFilters(const std::string& filter);

private:
    std::vector<std::string> Run(const FileDialogRequest& request, int mode);

    QPointer<QWidget> parent_;
};

}  // namespace vornix
