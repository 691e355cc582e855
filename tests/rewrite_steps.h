#pragma once
// The system calls of list rewrites, watched and failed at will: a rewrite's steps
// are recorded while a StepTrap lives, and the ones its rule picks fail with the
// error code the rule gives, as if the system had returned it.

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/replace_file.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fixture {

using Step = vessik::platform::testing::Step;

inline QString name_of(Step step) {
    switch (step) {
    case Step::write: return "write";
    case Step::flush: return "flush";
    case Step::rename: return "rename";
    case Step::flush_folder: return "flush_folder";
    case Step::rename_posix: return "rename_posix";
    case Step::rename_plain: return "rename_plain";
    case Step::move_by_name: return "move_by_name";
    case Step::make_room: return "make_room";
    case Step::write_in_place: return "write_in_place";
    }
    return "?";
}

// Any of the ways the new file takes the list's place.
inline bool is_rename(Step step) {
    return step == Step::rename || step == Step::rename_posix || step == Step::rename_plain ||
           step == Step::move_by_name;
}

// The system's own words for an error code, as a failure names them.
inline QString system_words(int code) {
#ifdef _WIN32
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString words = text ? QString::fromWCharArray(text).trimmed() : QString();
    if (text) LocalFree(text);
    return words;
#else
    return QString::fromLocal8Bit(std::strerror(code));
#endif
}

// One at a time: the hook is a plain function of the rewrite's.
class StepTrap {
public:
    // Asked with each step and how often that step has come so far (1 the first time):
    // the code it fails with, 0 to let it run.
    using Rule = std::function<int(Step step, int nth)>;

    explicit StepTrap(Rule rule = {}) {
        steps_.clear();
        rule_ = std::move(rule);
        vessik::platform::testing::before_step = [](Step step) {
            steps_.push_back(step);
            return rule_ ? rule_(step, static_cast<int>(std::count(steps_.begin(), steps_.end(), step))) : 0;
        };
    }
    ~StepTrap() {
        vessik::platform::testing::before_step = nullptr;
        rule_ = nullptr;
    }
    StepTrap(const StepTrap&) = delete;
    StepTrap& operator=(const StepTrap&) = delete;

    const std::vector<Step>& steps() const { return steps_; }
    int count(Step step) const { return static_cast<int>(std::count(steps_.begin(), steps_.end(), step)); }
    int renames() const { return static_cast<int>(std::count_if(steps_.begin(), steps_.end(), is_rename)); }

    // The steps by name, those `keep` says yes to.
    QStringList names(const std::function<bool(Step)>& keep = {}) const {
        QStringList out;
        for (Step s : steps_)
            if (!keep || keep(s)) out << name_of(s);
        return out;
    }

private:
    static inline std::vector<Step> steps_;
    static inline Rule rule_;
};

}  // namespace fixture

Q_DECLARE_METATYPE(vessik::platform::testing::Step)
