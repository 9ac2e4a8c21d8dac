/*
 * Tests how Document tells its views of changes and how it answers with nothing open.
 * RecordingView keeps every update it is handed, so each test checks the flags the document set.
 * Views are built after make_document, and the tests expect each to appear in the document's view
 * list by construction alone. One test destroys and rebuilds a view from inside a callback, and
 * one checks that a second Document aborts the process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "app/document.h"
#include "audio/bookmark_list.h"
#include "document_fixture.h"
#include "platform/audio/fake/fake_audio.h"

namespace {

using test::DocumentFixture;

// Runs `during` from inside the callback, so a test can change the view list while the document is
// still notifying.
struct RecordingView : Document::View {
    std::vector<ViewUpdate> seen;
    std::function<void()> during;
    void on_document_changed(const ViewUpdate& u) override {
        seen.push_back(u);
        if (during) during();
    }
};

using DocumentViews = DocumentFixture;

TEST_F(DocumentViews, FirstCallHandsEveryFlagThenNoneAndDropsTheCallersFile) {
    make_document();
    RecordingView view;
    ViewUpdate mine;
    mine.file = u"caller.wav";
    doc->notify_views(mine);
    doc->notify_views(ViewUpdate());
    ASSERT_EQ(view.seen.size(), 2u);
    EXPECT_TRUE(view.seen[0].all && view.seen[0].position && view.seen[0].state);
    EXPECT_TRUE(view.seen[0].file.empty());
    EXPECT_FALSE(view.seen[1].all || view.seen[1].position || view.seen[1].state);
}

TEST_F(DocumentViews, AViewGoneInsideACallbackIsNotCalledAndANewOneWaits) {
    make_document();
    // The new view is built where the gone one was, as an allocator may well do.
    alignas(RecordingView) unsigned char slot[sizeof(RecordingView)];
    RecordingView first;
    // Built in `slot` so that `third` later takes the same address as the destroyed `second`.
    RecordingView* second = new (slot) RecordingView;
    RecordingView* third = nullptr;
    first.during = [&] {
        // Only the first notification swaps the views; without this guard the second call would
        // destroy `third`.
        if (third) return;
        second->~RecordingView();
        third = new (slot) RecordingView;
    };
    doc->notify_views(ViewUpdate());
    EXPECT_EQ(first.seen.size(), 1u);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->seen.empty());
    doc->notify_views(ViewUpdate());
    EXPECT_EQ(third->seen.size(), 1u);
    // The destroyed view is gone, and its replacement comes after `first` although it sits at the
    // same address.
    EXPECT_EQ(doc->get_views(), (std::vector<Document::View*>{&first, third}));
    // Storage from placement new gets no automatic destructor, so it is called by hand.
    third->~RecordingView();
}

TEST_F(DocumentViews, IdleQueriesAnswerEmpty) {
    make_document();
    EXPECT_FALSE(doc->is_playing());
    EXPECT_FALSE(doc->is_recording());
    EXPECT_TRUE(doc->is_ok());
    EXPECT_EQ(doc->get_current_index(), -1);
    EXPECT_TRUE(doc->get_title().empty());
    EXPECT_TRUE(doc->get_current_path().empty());
    // With no file open, the format name is the codec from the settings.
    EXPECT_EQ(doc->get_format_name(), doc->get_settings().codec);
    EXPECT_EQ(doc->get_sample_rate(), 0);
    EXPECT_EQ(doc->get_remaining_time(), 0.0);
    EXPECT_TRUE(doc->format_bits().empty());
    EXPECT_FALSE(doc->seek_by(1.0));
    EXPECT_FALSE(doc->pause());
    EXPECT_FALSE(doc->add_bookmark());
}

TEST_F(DocumentViews, SecondDocumentIsFatal) {
    make_document();
    EXPECT_DEATH({ Document second; }, "Document is already instantiated");
}

}  // namespace
