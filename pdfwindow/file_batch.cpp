/*
 * Keeps the list of PDFs to stamp and the seals for each, and works out output names and report
 * lines without touching a widget. A file reads the shared seal list until it is given its own
 * copy, and adding or removing a seal goes through all the lists, so one index means the same seal
 * in each. Files are compared by identity rather than spelling, both when they are added and when
 * outputs are planned.
 */
#include "file_batch.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace sealora::pdfwindow {

namespace {

// Two names of one file (a link, "./a.pdf" beside "a.pdf") count once.
QString Identity(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty for a file that does not exist, which is usual for a planned
    // output, so the absolute path stands in.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

FileBatch::FileBatch(const QStringList& paths) {
    add(paths);
}

QStringList FileBatch::paths() const {
    QStringList out;
    for (const File& file : files_)
        out << file.path;
    return out;
}

bool FileBatch::add(const QStringList& paths) {
    QSet<QString> known;
    for (const File& file : files_)
        known.insert(Identity(file.path));
    bool added = false;
    for (const QString& path : paths) {
        const QString identity = Identity(path);
        if (path.isEmpty() || known.contains(identity))
            continue;
        known.insert(identity);
        files_.push_back({path, std::nullopt});
        added = true;
    }
    return added;
}

void FileBatch::show(int file) {
    // With no files the upper bound is held at 0, since clamping to -1 would be undefined.
    current_ = std::clamp(file, 0, std::max(0, count() - 1));
}

std::vector<PlacedSeal>& FileBatch::sealsOf(int file) {
    // An empty batch lands here too, so `seals()` works before any file is added.
    if (file < 0 || size_t(file) >= files_.size())
        return shared_;
    File& chosen = files_[size_t(file)];
    return chosen.own ? *chosen.own : shared_;
}

void FileBatch::addSeal(const PlacedSeal& seal) {
    shared_.push_back(seal);
    for (File& file : files_)
        if (file.own)
            file.own->push_back(seal);
}

void FileBatch::removeSeal(int seal) {
    if (seal < 0 || size_t(seal) >= shared_.size())
        return;
    shared_.erase(shared_.begin() + seal);
    // The same index goes from each own list, which keeps them in step with the shared one.
    for (File& file : files_)
        if (file.own)
            file.own->erase(file.own->begin() + seal);
}

void FileBatch::setOwnPlaces(int file, bool own) {
    if (file < 0 || size_t(file) >= files_.size())
        return;
    File& chosen = files_[size_t(file)];
    // A file that already has its own places keeps them; asking again does not copy the shared
    // ones over its adjustments.
    if (own && !chosen.own)
        chosen.own = shared_;
    else if (!own)
        chosen.own.reset();
}

std::vector<PlannedOutput> PlanOutputs(const QStringList& inputs,
                                       const std::optional<QString>& folder) {
    std::vector<PlannedOutput> plans;
    // A copy never replaces one of the PDFs being stamped ("a_押印.pdf"
    // stamped beside "a.pdf"), nor another copy.
    QSet<QString> taken;
    // All inputs are entered before any output is planned: with "a.pdf" and "a_押印.pdf" both given,
    // the copy of the first is refused whichever comes first.
    for (const QString& input : inputs)
        taken.insert(Identity(input));
    for (const QString& input : inputs) {
        PlannedOutput plan;
        plan.input = input;
        QString output = DefaultOutputPath(input);
        if (folder)
            output = QDir(*folder).filePath(QFileInfo(output).fileName());
        const QString identity = Identity(output);
        if (taken.contains(identity))
            plan.problem =
                QStringLiteral(
                    "押印したPDFの名前 %1 がほかのファイルと重なるため保存しませんでした")
                    .arg(QFileInfo(output).fileName());
        else {
            taken.insert(identity);
            plan.output = output;
        }
        plans.push_back(plan);
    }
    return plans;
}

QString OutcomeLine(const QString& input, const std::optional<QString>& savedAs,
                    const QString& problem, const QStringList& warnings) {
    const QString name = QFileInfo(input).fileName();
    if (savedAs) {
        QString line =
            QStringLiteral("%1: %2 に保存しました").arg(name, QDir::toNativeSeparators(*savedAs));
        if (!warnings.isEmpty())
            line +=
                QStringLiteral("（") + warnings.join(QStringLiteral("、")) + QStringLiteral("）");
        return line;
    }
    QString reason = problem;
    // The report gives each file one line, so a message of several lines is joined.
    reason.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("%1: 保存できませんでした（%2）").arg(name, reason.trimmed());
}

} // namespace sealora::pdfwindow
