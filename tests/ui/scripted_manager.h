// A FileManager (or subclass) whose questions are answered from a script and
// whose questions, errors and progress steps are recorded as short texts, with
// small helpers for the temporary trees the tests work on.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/utf.h"
#include "support/test_support.h"
#include "ui/dialogs/confirm_form.h"
#include "ui/file_manager.h"

namespace ui_test {

namespace fs = std::filesystem;

inline std::u16string u(const fs::path& path) {
    return liba::from_utf8(path.string());
}

inline std::string name_of(const std::u16string& path) {
    return liba::to_utf8(os::get_file_name(path));
}

// A file of `size` bytes whose contents depend on `seed`, so two files differ.
inline void make_file(const fs::path& path, size_t size, char seed = 'a') {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i % 23);
    test::write_file(path, bytes);
}

inline std::string read(const fs::path& path) {
    auto bytes = test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

inline void set_read_only(const fs::path& path) {
    ASSERT_EQ(chmod(path.c_str(), 0444), 0) << path;
}

inline bool is_read_only(const fs::path& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

// Outside tools judge the copies.
inline bool same_tree(const fs::path& a, const fs::path& b) {
    auto result = test::run({"diff", "-r", "--no-dereference", a.string(), b.string()});
    EXPECT_EQ(result.err, "");
    return result.exit_code == 0;
}

inline bool same_file(const fs::path& a, const fs::path& b) {
    return test::run({"cmp", a.string(), b.string()}).exit_code == 0;
}

// A fresh folder `name` with the empty folders src and dst in it.
struct SrcDst {
    fs::path src, dst;
    explicit SrcDst(const std::string& name) {
        const fs::path dir = test::make_temp_subdir(name);
        src = dir / "src";
        dst = dir / "dst";
        fs::create_directories(src);
        fs::create_directories(dst);
    }
};

struct Step {
    std::string source;  // file name only
    double file = 0;
    double total = 0;
};

template <typename Base>
class Scripted : public Base {
  public:
    using Base::Base;

    std::deque<int> answers;             // taken in order by the questions
    std::vector<std::string> questions;  // "overwrite a.wav", "delete_read_only a.wav", ...
    std::vector<std::string> errors;     // "copy a.wav", "self A", ...
    std::vector<Step> steps;
    bool go_on_after_error = false;
    // Called at every progress step after it is recorded; false cancels.
    std::function<bool(const Step&)> on_step;
    std::vector<bool> running_seen;  // is_file_operation_running() at each step

    int64_t total() const { return this->total_bytes; }

    int on_delete_read_only(const std::u16string& source) override { return answer("delete_read_only", source); }
    int on_overwrite(const std::u16string&, const std::u16string& target) override {
        return answer("overwrite", target);
    }
    int on_overwrite_read_only(const std::u16string&, const std::u16string& target) override {
        return answer("overwrite_read_only", target);
    }
    int on_move_read_only(const std::u16string& source, const std::u16string&) override {
        return answer("move_read_only", source);
    }
    void on_recursive_operation_error(const std::u16string& source, const std::u16string&) override {
        errors.push_back("recursive " + name_of(source));
    }
    void on_self_operation_error(const std::u16string& source, const std::u16string&) override {
        errors.push_back("self " + name_of(source));
    }
    bool on_delete_error(const std::u16string& path) override { return error("delete", path); }
    bool on_copy_error(const std::u16string& source, const std::u16string&) override { return error("copy", source); }
    bool on_move_error(const std::u16string& source, const std::u16string&) override { return error("move", source); }
    bool on_unreachable_entry(const std::u16string& folder, const std::u16string& name) override {
        errors.push_back("unreachable " + liba::to_utf8(name) + " in " + name_of(folder));
        return go_on_after_error;
    }
    bool on_progress(const std::u16string& source, const std::u16string&, double file, double total) override {
        steps.push_back({name_of(source), file, total});
        running_seen.push_back(is_file_operation_running());
        return on_step ? on_step(steps.back()) : true;
    }

    // The file names of the steps that finished an item (file fraction 1.0).
    std::vector<std::string> finished() const {
        std::vector<std::string> names;
        for (const auto& step : steps)
            if (step.file == 1.0 && !step.source.empty()) names.push_back(step.source);
        return names;
    }

  private:
    int answer(const std::string& kind, const std::u16string& path) {
        questions.push_back(kind + " " + name_of(path));
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted question: " << questions.back();
            return ConfirmForm::CANCEL;
        }
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    bool error(const std::string& kind, const std::u16string& path) {
        errors.push_back(kind + " " + name_of(path));
        return go_on_after_error;
    }
};

}  // namespace ui_test
