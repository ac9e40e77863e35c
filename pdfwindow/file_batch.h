#pragma once

// Several PDFs stamped in one go, kept apart from any widget: the files the
// window steps through, the seals each gets (the same for all, or a file's
// own once the user adjusts it), where each stamped copy goes, and the line
// that says what became of each file.

#include "seal_uses.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sealora::pdfwindow {

class FileBatch {
public:
    // `paths` in the order given; a file named twice is taken once.
    explicit FileBatch(const QStringList& paths);

    int count() const { return int(files_.size()); }
    int current() const { return current_; }
    const QString& path(int file) const { return files_[size_t(file)].path; }
    QStringList paths() const;
    // Adds the files not already there; true when any was added.
    bool add(const QStringList& paths);
    void show(int file);

    // The seals of `file`: its own once it has them, else the ones all
    // files share.
    std::vector<PlacedSeal>& sealsOf(int file);
    std::vector<PlacedSeal>& seals() { return sealsOf(current_); }
    std::vector<PlacedSeal>& shared() { return shared_; }

    // Every file gets the seal, or loses it: the files share their seals,
    // and only where each goes may be a file's own.
    void addSeal(const PlacedSeal& seal);
    void removeSeal(int seal);

    // A file of its own places starts from the shared ones; giving them up
    // puts the shared ones back in force for it.
    bool ownPlaces(int file) const {
        return file >= 0 && size_t(file) < files_.size() && files_[size_t(file)].own.has_value();
    }
    void setOwnPlaces(int file, bool own);

private:
    struct File {
        QString path;
        std::optional<std::vector<PlacedSeal>> own;
    };
    std::vector<File> files_;
    std::vector<PlacedSeal> shared_;
    int current_ = 0;
};

// Where the stamped copy of each input goes: "<name>_押印.pdf" beside it, or
// in `folder` when one is given. A copy whose name an earlier input's copy
// already takes (two "請求書.pdf" of different folders into one) gets none,
// and says why in `problem`.
struct PlannedOutput {
    QString input;
    QString output; // empty: not written
    QString problem;
};
std::vector<PlannedOutput> PlanOutputs(const QStringList& inputs,
                                       const std::optional<QString>& folder);

// The line of the report for one file: saved as `savedAs` (with what the
// stamp warned of), or not, with why.
QString OutcomeLine(const QString& input, const std::optional<QString>& savedAs,
                    const QString& problem, const QStringList& warnings = {});

} // namespace sealora::pdfwindow
