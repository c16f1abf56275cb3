/*
 * Implements FilePicker with Qt's own, non-native file dialog. All three calls go through Run,
 * which builds a dialog from the request in the given mode and returns the absolute paths of the
 * files picked, or nothing when the dialog is not accepted; OpenFile and SaveFile give the first
 * path.
 */
#include "editor/qt/QtFilePicker.h"

#include <QFileDialog>
#include <QFileInfo>

namespace vornix {

namespace {
enum Mode { kOpenOne, kOpenMany, kSave };
}

QStringList QtFilePicker::NameFilters(const std::string& filter)
{
    QStringList list;
    // Each parsed filter becomes "name (patterns)", with several patterns joined by spaces:
    // "Wav音频|*.wav" becomes "Wav音频 (*.wav)".
    for (const FileFilter& f : ParseFileFilter(filter)) {
        QStringList patterns;
        for (const std::string& p : f.patterns)
            patterns << QString::fromStdString(p);
        // Qt reads the patterns from the last parentheses of a name.
        list << QStringLiteral("%1 (%2)").arg(QString::fromStdString(f.name), patterns.join(' '));
    }
    return list;
}

std::vector<std::string> QtFilePicker::Run(const FileDialogRequest& request, int mode)
{
    QFileDialog dialog(parent_, QString::fromStdString(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const QStringList filters = NameFilters(request.filter);
    dialog.setNameFilters(filters);
    // filterIndex is 1-based; outside 1..filter count the dialog keeps its default selection.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    if (!request.defaultSuffix.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    switch (mode) {
    case kOpenOne:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case kOpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    // Any mode other than the two open modes makes a save dialog.
    default:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    if (!request.initialFile.empty())
        dialog.selectFile(QString::fromStdString(request.initialFile));
    std::vector<std::string> picked;
    if (dialog.exec() != QDialog::Accepted)
        return picked;
    for (const QString& f : dialog.selectedFiles())
        picked.push_back(QFileInfo(f).absoluteFilePath().toStdString());
    return picked;
}

std::optional<std::string> QtFilePicker::OpenFile(const FileDialogRequest& request)
{
    auto files = Run(request, kOpenOne);
    if (files.empty())
        return std::nullopt;
    return files.front();
}

std::vector<std::string> QtFilePicker::OpenFiles(const FileDialogRequest& request)
{
    return Run(request, kOpenMany);
}

std::optional<std::string> QtFilePicker::SaveFile(const FileDialogRequest& request)
{
    auto files = Run(request, kSave);
    if (files.empty())
        return std::nullopt;
    return files.front();
}

}  // namespace vornix
