// The icon key of a file, the image list as the only icon cache, and the memo preview.
#include <gtest/gtest.h>

#include "app/explorer/ImageList.h"
#include "app/explorer/PlainTextPreview.h"

using namespace klv;

TEST(FileIconKey, IsTheExtensionAsWrittenOrTheWholeNameOfIconFiles) {
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"C:\\Docs\\Report.DOC", ".DOC"},
        {"/home/u/report.doc", ".doc"},
        {"smb://server/share/a.b/plan.tar.gz", ".gz"},
        {"Letters/2004/app.ico", "app.ico"},
        {"/x/POINTER.CUR", "POINTER.CUR"},
        {"/x/dir.d/README", ""},
        {"/x/name.", "."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileIconKeyOf(c.path), c.key) << c.path;
}

TEST(FileIconKey, AddsEachKeyOnceToTheWindowsList) {
    ImageList list("Form1");
    const qsizetype designed = list.count();
    EXPECT_EQ(GetFileIconKey("/a/one.pdf", "form1"), ".pdf") << "window names compare without case";
    EXPECT_EQ(GetFileIconKey("/b/two.pdf", "Form1"), ".pdf");
    EXPECT_EQ(list.count(), designed + 1);
    EXPECT_EQ(GetFileIconKey("/a/app.ico", "Form1"), "app.ico");
    EXPECT_EQ(GetFileIconKey("/a/other.ico", "Form1"), "other.ico");
    EXPECT_EQ(list.count(), designed + 3) << "each icon file has an entry of its own";
    EXPECT_EQ(GetFileIconKey("/a/README", "Form1"), "electronic");
    EXPECT_EQ(GetFileIconKey("/a/b.weird-unknown-type", "Form1"), ".weird-unknown-type");
    EXPECT_EQ(list.count(), designed + 4);
}

TEST(FileIconKey, TheIconIsTheDesktopsForTheFilesType) {
    EXPECT_EQ(FileTypeIconNames(".pdf").value(0), "application-pdf");
    EXPECT_EQ(FileTypeIconNames(".JPG").value(1), "image-x-generic");
    EXPECT_NE(FileTypeIconNames(".pdf"), FileTypeIconNames(".jpg"));
}

TEST(FileIconKey, OtherWindowsGetTheGenericKey) {
    ImageList served("frmOptions");
    ImageList unnamed;
    EXPECT_EQ(GetFileIconKey("/a/x.pdf", "SomeDialog"), "electronic");
    EXPECT_EQ(GetFileIconKey("/a/x.pdf", "Form1"), "electronic") << "the explorer is not open";
    EXPECT_EQ(GetFileIconKey("/a/x.pdf", "FRMOPTIONS"), ".pdf");
    EXPECT_EQ(GetFileIconKey("/a/x.pdf", static_cast<ImageList*>(nullptr)), "electronic");
}

TEST(FileIconKey, ImageListsStartWithTheItemKeys) {
    ImageList list;
    for (const char* key : {"folder", "ofolder", "cab2", "electronic", "memo", "internet", "cabinet", "notes",
                            "reminder", "todo", "paperdocs", "miscitems", "lt"})
        EXPECT_TRUE(list.contains(key)) << key;
}

TEST(Preview, IsOneLineOfAtMost128Characters) {
    const QString twoHundred = QString(100, 'a') + QString(100, 'b');
    const struct {
        QString text;
        QString preview;
    } cases[] = {
        {"{\\rtf1\\ansi ab\\par cd}", "ab  cd"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 caf\\'e9}", "caf\u00e9"},
        {"plain\ntext", "plain  text"},
        {"plain\r\ntext", "plain  text"},
        {"tab\there", "tab here"},
        {twoHundred, twoHundred.left(128)},
        {QString(127, 'x') + "\r\n", QString(127, 'x') + " "},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(GetPlainTextPreview(c.text), c.preview) << c.text.toStdString();
    EXPECT_EQ(GetPlainTextPreview("{\\rtf1 " + QString(300, 'z') + "}").size(), 128);
    EXPECT_EQ(GetPlainTextPreview(QString(128, 'q')).size(), 128) << "exactly 128 stay whole";
}
