#pragma once
// The preview pane's width as the user last left it: one line "previewWidth=N" in a small state file of
// its own, $XDG_STATE_HOME/kodeon/window-state (~/.local/state/kodeon/ when the variable is unset or not
// an absolute path), apart from the configuration file, which holds settings only.
//
// Value type; user-interface thread.

#include <QString>
#include <optional>

namespace kodeon {

class PreviewWidthStore {
public:
    // Widths outside this range are not taken from the file (a damaged or foreign file).
    static constexpr int kMinWidth = 16;
    static constexpr int kMaxWidth = 16384;

    // The file under $XDG_STATE_HOME (read now).
    PreviewWidthStore();
    explicit PreviewWidthStore(QString path) : path_(std::move(path)) {}

    static QString defaultPath();
    const QString& path() const { return path_; }

    // The remembered width; nothing when there is no file or it holds no usable width.
    std::optional<int> load() const;
    // Writes the width (creating the directory), replacing the file as a whole. False when it could not.
    bool save(int width) const;

private:
    QString path_;
};

} // namespace kodeon
