// The bookmarks form joins the application's smoke test: opened from the main skin
// over a short sox-made WAV with one played bookmark besides "Start".
#include "app_smoke.h"

#include "audio/bookmark_list.h"
#include "audio/chain_factory.h"
#include "support/test_support.h"
#include "ui/bookmarks_form.h"

namespace {

void open_bookmarks(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    ASSERT_TRUE(test::has_tool("sox"));
    const std::string wav = (test::temp_dir() / "smoke.wav").string();
    auto made = test::run({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed", wav, "synth", "2",
                           "sine", "440"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain(liba::from_utf8(wav));
    ASSERT_TRUE(chain);
    BookmarkList list;
    (void)list.add(16000, u"Verse", true);
    BookmarksForm form(&bench.parent(), &bench.store(smoke::Skin::Main), u"Bookmarks", chain->get_reader(),
                       liba::from_utf8(wav));
    bench.run_modal(form, {[&] { check(form); }}, [&] { (void)form.exec(list); });
    EXPECT_EQ(list.size(), 2);
}

const smoke::RegisterRows kBookmarks({{smoke::Skin::Main, u"Bookmarks", open_bookmarks}});

}  // namespace
