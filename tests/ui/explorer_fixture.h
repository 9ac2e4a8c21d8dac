// The bench of the file explorer panel: a Document in the test's own folders (its
// settings file, documents folder and registry), the main skin with the English
// texts, the secondary forms' skin where the program finds it, and the panel placed
// in a host form the way the main window holds it. Audio goes to the fake device,
// which a test may make refuse every format so that a started playback stays put.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document.h"
#include "app/settings_skin.h"
#include "base/path.h"
#include "base/utf.h"
#include "platform/audio.h"
#include "platform/audio/fake/fake_audio.h"
#include "platform/registry.h"
#include "skinner/default_skin_fixture.h"
#include "skinner/pocketpc/menu_main.h"
#include "support/test_support.h"
#include "scripted_manager.h"
#include "ui/panel_file_explorer.h"

namespace ui_test {

// The panel with the fields its commands work on open to the tests.
class TestPanel : public fw::Kind<PanelFileExplorer> {
  public:
    using Kind::Kind;
    using PanelFileExplorer::clipboard_folder;
    using PanelFileExplorer::clipboard_paths;
    using PanelFileExplorer::edit_path;
    using PanelFileExplorer::edit_purpose;
    using PanelFileExplorer::record_operations;
};

class ExplorerFixture : public fw::FrameworkTest {
  protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        dir = test::make_temp_subdir(testing::UnitTest::GetInstance()->current_test_info()->name());
        app_dir = dir / "app";
        music = dir / "music";
        for (const fs::path& d : {app_dir, music})
            fs::create_directories(d);
        // The documents folder is the process's (the path macros are looked up once).
        documents = liba::to_utf8(os::expand_path_macros(u"%my_documents%"));
        old_app_dir = std::getenv("TOLVANE_APP_DIR");
        setenv("TOLVANE_APP_DIR", app_dir.c_str(), 1);
        platform::set_registry_file(dir / "registry.xml");
        // The program folder: the secondary forms' skin, the texts and the bar's images.
        for (const char* name : {"Settings.skin", "English.ln1", "res"})
            fs::create_symlink(fs::path(TOLVANE_BIN_DIR) / name, app_dir / name);
        fake = platform::use_fake_audio();
    }

    void TearDown() override {
        close();
        release_settings_skin();
        main.reset();
        platform::use_default_audio();
        setenv("TOLVANE_APP_DIR", old_app_dir.c_str(), 1);
        platform::set_registry_file(test::temp_dir() / "registry.xml");
        FrameworkTest::TearDown();
    }

    // The screen and the main skin drawn for it, with the English texts.
    void open(skinner::Point screen = {240, 320}) {
        close();
        main.reset();
        release_settings_skin();
        open_screen(screen.x, screen.y);
        main = std::make_unique<skinner::Properties>(
            fw::default_skin(screen.x > screen.y ? "TolvaneLandscape.skin" : "Tolvane.skin"), screen);
        ASSERT_TRUE(main->has_skin());
        ASSERT_TRUE(main->load_language(liba::from_utf8((app_dir / "English.ln1").string())));
        this->screen = screen;
        area = {screen.x, screen.y - platform::taskbar_height(screen.x)};
    }

    // A Document whose stored settings `arrange` changed first, then the panel over
    // the host form's whole area (less the soft-key bar's row when the host has one).
    void build(const std::function<void(AppSettings&)>& arrange = {}, bool with_bar = false) {
        close();
        doc = std::make_unique<Document>();
        if (arrange) {
            AppSettings s = doc->get_settings();
            arrange(s);
            ASSERT_TRUE(doc->save_settings(s));
        }
        host = std::make_unique<fw::TestForm>(nullptr, main.get(), u"", &journal);
        host->set_skin_size(area);
        if (with_bar) bar = std::make_unique<skinner::ControlMenuMain>(host.get(), u"", skinner::MODE_NO_KIND);
        const double scale = main->get_scale();
        panel = std::make_unique<TestPanel>(host.get(), u"ExplorerPanel", skinner::Point{0, 0},
                                            skinner::Point{int32_t(area.x / scale), int32_t(area.y / scale)});
        show(*host);
        // Below the taskbar strip, as the main window sits.
        host->move_window(skinner::Point{0, screen.y - area.y}, area);
        host->set_rect(skinner::Point{}, area);
        platform::set_window_text(host->get_hwnd(), u"Tolvane");
        pump();
    }

    void close() {
        panel.reset();
        bar.reset();
        host.reset();
        doc.reset();
    }

    static TrackInfo track(const fs::path& p) {
        TrackInfo t;
        t.path = u(p);
        return t;
    }

    // The names of the rows of a list, in row order.
    static std::vector<std::string> names(const ControlListFiles& list) {
        std::vector<std::string> out;
        for (const FileEntry& e : list.get_entries())
            out.push_back(liba::to_utf8(e.name));
        return out;
    }
    // The row of the entry of the name; -1 when none.
    static int32_t row_of(const ControlListFiles& list, const std::string& name) {
        const auto& entries = list.get_entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (liba::to_utf8(entries[i].name) == name) return int32_t(i);
        return -1;
    }

    // Every entry under the folder by its relative path, in name order, each followed
    // by a blank.
    static std::string listing(const fs::path& folder) {
        std::vector<std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            all.push_back(fs::relative(e.path(), folder).string());
        std::sort(all.begin(), all.end());
        std::string out;
        for (const auto& s : all)
            out += s + " ";
        return out;
    }

    // An in-place edit of the file list's row for a purpose (0 rename, 1 new folder,
    // 2 new playlist), typed and ended as the user would.
    void edit(int purpose, int32_t row, const std::u16string& text, bool accepted = true) {
        panel->edit_purpose = purpose;
        ControlListFiles& list = panel->get_file_list();
        list.start_inplace_edit(&list.get_inplace_editor(), 2, row);
        // As the commands start it: on the row's file, or in the shown folder.
        panel->edit_path = purpose != 0 ? panel->get_folder() : list.get_entries().at(size_t(row)).track.path;
        list.get_inplace_editor().set_text(text);
        list.end_inplace_edit(accepted);
        pump();
    }

    // Makes a started playback stay put: the device takes no format.
    void hold_playback() {
        fake->set_format_filter([](const platform::WaveFormat&) { return false; });
    }

    fs::path dir, app_dir, documents, music;
    std::string old_app_dir;
    skinner::Point screen, area;
    std::shared_ptr<platform::FakeAudio> fake;
    std::unique_ptr<skinner::Properties> main;
    std::unique_ptr<Document> doc;
    std::unique_ptr<fw::TestForm> host;
    std::unique_ptr<skinner::ControlMenuMain> bar;
    std::unique_ptr<TestPanel> panel;
};

}  // namespace ui_test
