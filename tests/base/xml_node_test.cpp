/*
 * Tests XmlNode by building documents in memory, saving them to temporary files, and loading XML
 * text back to inspect it. The load_text helper writes raw XML to a file and loads it, so parsing
 * is always exercised through load_file. Nodes are read with get_child, get_child_at, get_text and
 * the typed get_attribute_* calls, which report success as a bool. Saving is checked with xmllint,
 * by reloading, and by counting directory entries to show that no temporary file stays behind.
 * Invalid nodes, bad files and special file kinds are checked to fail without side effects.
 */
#include "base/xml_node.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/utf.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// XmlNode takes UTF-16 paths, so the path's narrow string is converted from UTF-8.
std::u16string u16(const fs::path& p) {
    return liba::from_utf8(p.string());
}

// Every call writes into the same temp directory, so reusing a name overwrites the earlier file.
XmlNode load_text(const std::string& name, const std::string& xml) {
    fs::path file = test::temp_dir() / name;
    test::write_file(file, xml);
    return XmlNode::load_file(u16(file));
}

TEST(XmlNode, WritesAFileThatReadsBack) {
    XmlNode doc = XmlNode::create_document();
    XmlNode root = doc.append_child(u"settings");
    ASSERT_TRUE(root.is_valid());
    // The document node takes a single element child, so a second append returns an invalid node.
    EXPECT_FALSE(doc.append_child(u"second").is_valid());  // one root only
    XmlNode item = root.append_child(u"item");
    EXPECT_TRUE(item.set_attribute_int(u"volume", -42));
    EXPECT_TRUE(item.set_attribute_bool(u"loop", false));
    // Markup characters, quotes and non-ASCII letters check that escaping and encoding survive a
    // save and load.
    EXPECT_TRUE(item.set_attribute_string(u"name", u"a<b & \"c\" caf\u00E9 \u266B"));
    EXPECT_TRUE(item.set_attribute_int(u"volume", 7));  // replaces
    // Two set_text calls read back as "first second", so a second call adds to the text, whereas a
    // second set_attribute_int on the same name replaces the value.
    EXPECT_TRUE(item.set_text(u"first "));
    EXPECT_TRUE(item.set_text(u"second"));
    // A name containing a space, or beginning with a digit, is refused.
    EXPECT_FALSE(item.set_attribute(u"bad name", u"x"));
    EXPECT_FALSE(item.set_attribute_cstring(u"from", nullptr));
    EXPECT_TRUE(item.set_attribute_cstring(u"from", u"text"));
    EXPECT_FALSE(root.append_child(u"1x").is_valid());

    const fs::path file = test::make_temp_subdir("xml_write") / "settings.xml";
    ASSERT_TRUE(doc.save_file(u16(file)));
    ASSERT_TRUE(test::has_tool("xmllint"));
    EXPECT_EQ(test::run({"xmllint", "--noout", file.string()}).exit_code, 0);
    // The subdirectory is new, so a count of one means only settings.xml exists and no temporary
    // file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

    XmlNode loaded = XmlNode::load_file(u16(file));
    ASSERT_TRUE(loaded.is_valid());
    // load_file returns the document node, named "#document"; the root element is its child.
    EXPECT_EQ(loaded.get_name(), u"#document");
    XmlNode read_item = loaded.get_child(u"settings").get_child(u"item");
    ASSERT_TRUE(read_item.is_valid());
    int volume = 0;
    bool loop = true;
    std::u16string name, text;
    EXPECT_TRUE(read_item.get_attribute_int(u"volume", volume));
    EXPECT_TRUE(read_item.get_attribute_bool(u"loop", loop));
    EXPECT_TRUE(read_item.get_attribute_string(u"name", name));
    EXPECT_TRUE(read_item.get_text(text));
    EXPECT_EQ(volume, 7);
    EXPECT_FALSE(loop);
    EXPECT_EQ(name, u"a<b & \"c\" caf\u00E9 \u266B");
    EXPECT_EQ(text, u"first second");

    // Saving again replaces the file whole and leaves no temporary file behind.
    read_item.set_attribute_int(u"volume", 8);
    ASSERT_TRUE(loaded.save_file(u16(file)));
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
    volume = 0;
    XmlNode::load_file(u16(file))
        .get_child(u"settings")
        .get_child(u"item")
        .get_attribute_int(u"volume", volume);
    EXPECT_EQ(volume, 8);

    // Path macros are expanded on both sides.
    ASSERT_TRUE(doc.save_file(u"%my_documents%\\macro.xml"));
    EXPECT_TRUE(fs::exists(fs::path(std::getenv("TOLVANE_MY_DOCUMENTS_DIR")) / "macro.xml"));
    EXPECT_TRUE(XmlNode::load_file(u"%my_documents%/macro.xml").get_child(u"settings").is_valid());
}

TEST(XmlNode, WalksChildrenOfEveryKind) {
    // Children in order are text, comment, element a, processing instruction pi, element B and
    // text, six in all.
    XmlNode doc = load_text("walk.xml", "<root>text<!-- note --><a x='1'/><?pi data?><B/>tail</root>");
    ASSERT_TRUE(doc.is_valid());
    XmlNode root = doc.get_child(u"root");
    ASSERT_TRUE(root.is_valid());
    EXPECT_FALSE(doc.get_child(u"Root").is_valid());  // exact case
    ASSERT_EQ(root.get_child_count(), 6);
    const char16_t* names[] = {u"#text", u"#comment", u"a", u"pi", u"B", u"#text"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(root.get_child_at(i).get_name(), names[i]) << i;
    EXPECT_FALSE(root.get_child_at(6).is_valid());
    // Indexes outside 0..5 on either side give an invalid node.
    EXPECT_FALSE(root.get_child_at(-1).is_valid());
    EXPECT_FALSE(root.get_child(u"b").is_valid());
    std::u16string text;
    // Only "text" and "tail" are joined; the comment and the two empty elements add nothing.
    EXPECT_TRUE(root.get_text(text));
    EXPECT_EQ(text, u"texttail");
}

TEST(XmlNode, TypedAttributesReadLikeTheTextParsers) {
    XmlNode doc =
        load_text("typed.xml", "<r i1='12abc' i2='abc' i3='' i4='  ' i5=' -' b1='yes' b2='TRUE' b3='0'/>");
    XmlNode r = doc.get_child(u"r");
    struct IntCase {
        const char16_t* name;
        bool ok;
        // A value of 99 means the output was not written.
        int value;  // 99 = unchanged
    };
    // "12abc" reads its leading 12 and succeeds; "abc" fails yet writes 0; an empty value, blanks,
    // a lone minus and a missing name fail and leave 99.
    const IntCase ints[] = {{u"i1", true, 12},  {u"i2", false, 0},  {u"i3", false, 99},
                            {u"i4", false, 99}, {u"i5", false, 99}, {u"missing", false, 99}};
    for (const auto& c : ints) {
        int v = 99;
        EXPECT_EQ(r.get_attribute_int(c.name, v), c.ok) << liba::to_utf8(c.name);
        EXPECT_EQ(v, c.value) << liba::to_utf8(c.name);
    }
    bool b = true;
    // "yes" is refused and b stays true; "TRUE" is accepted and "0" reads as false.
    EXPECT_FALSE(r.get_attribute_bool(u"b1", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(r.get_attribute_bool(u"b2", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(r.get_attribute_bool(u"b3", b));
    EXPECT_FALSE(b);
    EXPECT_FALSE(r.get_attribute_bool(u"missing", b));
    std::u16string s = u"kept";
    EXPECT_FALSE(r.get_attribute_string(u"missing", s));
    EXPECT_EQ(s, u"kept");
}

TEST(XmlNode, FailsQuietly) {
    // A default-constructed node is invalid; each call on it fails and leaves its output
    // untouched.
    XmlNode empty;
    std::u16string s = u"kept";
    int i = 1;
    EXPECT_FALSE(empty.is_valid());
    EXPECT_EQ(empty.get_name(), u"");
    EXPECT_EQ(empty.get_child_count(), 0);
    EXPECT_FALSE(empty.get_child(u"x").is_valid());
    EXPECT_FALSE(empty.append_child(u"x").is_valid());
    EXPECT_FALSE(empty.get_text(s));
    EXPECT_FALSE(empty.set_text(u"x"));
    EXPECT_FALSE(empty.get_attribute(u"x", s));
    EXPECT_FALSE(empty.set_attribute_int(u"x", 1));
    EXPECT_FALSE(empty.get_attribute_int(u"x", i));
    EXPECT_EQ(s, u"kept");

    const fs::path dir = test::make_temp_subdir("xml_fail");
    EXPECT_FALSE(XmlNode::load_file(u16(dir / "missing.xml")).is_valid());
    EXPECT_FALSE(load_text("bad.xml", "<a><b></a>").is_valid());
    EXPECT_FALSE(load_text("empty.xml", "").is_valid());

    XmlNode doc = XmlNode::create_document();
    XmlNode root = doc.append_child(u"root");
    // Only a document node can be saved; saving an element fails and creates no file.
    EXPECT_FALSE(root.save_file(u16(dir / "element.xml")));  // not a document
    EXPECT_FALSE(fs::exists(dir / "element.xml"));
    EXPECT_FALSE(doc.save_file(u16(dir / "no_such_folder" / "a.xml")));
    EXPECT_FALSE(doc.set_text(u"x"));  // no text directly in a document
}

TEST(XmlNode, OnlyRegularFilesLoadAndOnlyWritableOnesAreReplaced) {
    const fs::path dir = test::make_temp_subdir("xml_kinds");
    // A FIFO nobody writes to would block a plain open for ever; a folder is no file.
    ASSERT_EQ(mkfifo((dir / "list.asx").c_str(), 0644), 0);
    fs::create_directories(dir / "folder.xml");
    // Loading the FIFO must fail rather than wait for a writer, and a directory must fail as well.
    EXPECT_FALSE(XmlNode::load_file(u16(dir / "list.asx")).is_valid());
    EXPECT_FALSE(XmlNode::load_file(u16(dir / "folder.xml")).is_valid());

    XmlNode doc = XmlNode::create_document();
    doc.append_child(u"new");
    EXPECT_FALSE(doc.save_file(u16(dir / "list.asx")));
    EXPECT_FALSE(doc.save_file(u16(dir / "folder.xml")));
    // A failed save leaves the FIFO in place and does not replace it with a regular file.
    EXPECT_TRUE(fs::is_fifo(dir / "list.asx"));

    // A read-only file keeps its bytes; a writable one keeps its mode when replaced.
    test::write_file(dir / "locked.xml", std::string("<old/>"));
    fs::permissions(dir / "locked.xml", fs::perms::owner_read | fs::perms::group_read);
    // With no write permission the save fails and the old content still loads.
    EXPECT_FALSE(doc.save_file(u16(dir / "locked.xml")));
    EXPECT_TRUE(XmlNode::load_file(u16(dir / "locked.xml")).get_child(u"old").is_valid());
    test::write_file(dir / "open.xml", std::string("<old/>"));
    fs::permissions(dir / "open.xml", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(doc.save_file(u16(dir / "open.xml")));
    EXPECT_TRUE(XmlNode::load_file(u16(dir / "open.xml")).get_child(u"new").is_valid());
    // The replaced file keeps the owner read and write mode it had before the save.
    EXPECT_EQ(fs::status(dir / "open.xml").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Nothing but the entries made here is left (no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
}

TEST(XmlNode, NeverLoadsExternalEntities) {
    // The document holds one external entity and one internal entity.
    XmlNode doc = load_text("entity.xml",
                            "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\"><!ENTITY y \"expanded\">]>"
                            "<r>&x;&y;</r>");
    // The document reads, but no entity beyond the predefined five is expanded.
    ASSERT_TRUE(doc.is_valid());
    std::u16string text;
    EXPECT_TRUE(doc.get_child(u"r").get_text(text));
    // Neither entity is expanded; both references come back as literal text.
    EXPECT_EQ(text, u"&x;&y;");
}

TEST(XmlNode, TextBelowIsJoinedInDocumentOrderAtAnyDepth) {
    // Text from nested elements and the CDATA section is joined in document order, and the comment
    // is left out, giving "abcdef".
    XmlNode doc = load_text("order.xml", "<r>a<x>b<y>c</y><!-- no -->d</x>e<z/><![CDATA[f]]></r>");
    std::u16string text;
    EXPECT_TRUE(doc.get_child(u"r").get_text(text));
    EXPECT_EQ(text, u"abcdef");

    // A file nested far deeper than any stack frame per level allows.
    constexpr int kDepth = 300000;
    std::string deep;
    for (int i = 0; i < kDepth; ++i)
        deep += "<a>";
    deep += "t";
    for (int i = 0; i < kDepth; ++i)
        deep += "</a>";
    // Three hundred thousand nested elements must load and yield the inner "t" followed by the
    // outer "u".
    doc = load_text("deep.xml", "<r>" + deep + "u</r>");
    ASSERT_TRUE(doc.is_valid());
    EXPECT_TRUE(doc.get_child(u"r").get_text(text));
    EXPECT_EQ(text, u"tu");
}

}  // namespace
