#pragma once

#include "dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace sealora {

// Dialogs for tests: every box is recorded instead of shown, and the answers
// come from queues the test fills beforehand. A question asked with an empty
// queue counts in `unanswered` and is answered with Cancel.
class FakeDialogs final : public Dialogs {
public:
    enum class Kind { Message, Error, Confirm, SaveFile, OpenFile, Folder };

    struct Shown {
        Kind kind;
        QString text;    // message text, or the request's caption
        QString caption; // confirmation caption, or the request's filter
        FileRequest request;
    };

    std::vector<Shown> shown;
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<QString>> fileAnswers;
    int unanswered = 0;

    void ShowMessage(QWidget*, const QString& text) override {
        shown.push_back({Kind::Message, text, {}, {}});
    }
    void ShowError(QWidget*, const QString& text) override {
        shown.push_back({Kind::Error, text, {}, {}});
    }
    bool ConfirmOkCancel(QWidget*, const QString& text, const QString& caption) override {
        shown.push_back({Kind::Confirm, text, caption, {}});
        if (confirmAnswers.empty()) {
            ++unanswered;
            return false;
        }
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    std::optional<QString> GetSaveFileName(QWidget*, const FileRequest& request) override {
        shown.push_back({Kind::SaveFile, request.caption, request.filter, request});
        return NextFile();
    }
    std::optional<QString> GetOpenFileName(QWidget*, const FileRequest& request) override {
        shown.push_back({Kind::OpenFile, request.caption, request.filter, request});
        return NextFile();
    }
    // One answer of `fileAnswers` holds the paths, a line each.
    std::optional<QStringList> GetOpenFileNames(QWidget*, const FileRequest& request) override {
        shown.push_back({Kind::OpenFile, request.caption, request.filter, request});
        const std::optional<QString> paths = NextFile();
        if (!paths)
            return std::nullopt;
        return paths->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Answered from `fileAnswers` too.
    std::optional<QString> GetExistingFolder(QWidget*, const FileRequest& request) override {
        shown.push_back({Kind::Folder, request.caption, request.filter, request});
        return NextFile();
    }

    // The texts of the boxes of one kind, in the order they were shown.
    QStringList texts(Kind kind) const {
        QStringList out;
        for (const Shown& s : shown)
            if (s.kind == kind)
                out << s.text;
        return out;
    }
    void clear() {
        shown.clear();
        confirmAnswers.clear();
        fileAnswers.clear();
        unanswered = 0;
    }

private:
    std::optional<QString> NextFile() {
        if (fileAnswers.empty()) {
            ++unanswered;
            return std::nullopt;
        }
        const bool chosen = fileAnswers.front().has_value();
        const QString path = chosen ? *fileAnswers.front() : QString();
        fileAnswers.pop_front();
        if (!chosen)
            return std::nullopt;
        return path;
    }
};

// Installs a FakeDialogs for the lifetime of the guard.
class ScopedFakeDialogs {
public:
    ScopedFakeDialogs() { setDialogs(&fake); }
    ~ScopedFakeDialogs() { setDialogs(nullptr); }
    ScopedFakeDialogs(const ScopedFakeDialogs&) = delete;
    ScopedFakeDialogs& operator=(const ScopedFakeDialogs&) = delete;
    FakeDialogs fake;
};

} // namespace sealora
