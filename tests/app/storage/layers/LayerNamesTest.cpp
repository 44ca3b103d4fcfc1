// The ".klc" and ".kle" name rules of the two layer classes and the plain name of a layered
// file: suffixes count only at the end of a name.
#include <gtest/gtest.h>

#include "app/storage/layers/CEInterface.h"
#include "app/storage/layers/VeDesInt.h"
#include "app/storage/layers/ZlibInt.h"
#include "support/QtPrint.h"

using namespace klv;

TEST(LayerNames, CompressionRules) {
    struct Case {
        const char* name;
        bool compressed;
        const char* made;
        const char* plain;
    };
    const Case cases[] = {
        {"x.doc", false, "x.doc.klc", "x.doc"},
        {"x.doc.KLC", true, "x.doc.KLC", "x.doc"},
        {"x.doc.kle.klc", true, "x.doc.kle.klc", "x.doc.kle"},
        // A compressed file under its encryption: compressed already, but not on the outside.
        {"x.doc.klc.kle", false, "x.doc.klc.kle", "x.doc.klc.kle"},
        // A plain name that merely holds the suffix text gets a layer of its own and keeps
        // its name when that layer goes.
        {"x.klc.doc", false, "x.klc.doc.klc", "x.klc.doc"},
        {"x.klc.doc.klc", true, "x.klc.doc.klc", "x.klc.doc"},
        {"main.c", false, "main.c.klc", "main.c"},
        {"README", false, "README.klc", "README"},
        {"/dir.klc/file", false, "/dir.klc/file.klc", "/dir.klc/file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZlibInt::IsCompressed(c.name), c.compressed);
        EXPECT_EQ(ZlibInt::MakeCompressedFileName(c.name), c.made);
        EXPECT_EQ(ZlibInt::GetDecompressedFileName(c.name), c.plain);
    }
}

TEST(LayerNames, EncryptionRules) {
    struct Case {
        const char* name;
        bool encrypted;
        const char* made;
        const char* plain;
    };
    const Case cases[] = {
        {"x.doc", false, "x.doc.kle", "x.doc"},
        {"x.doc.Kle", true, "x.doc.Kle", "x.doc"},
        {"x.doc.klc.kle", true, "x.doc.klc.kle", "x.doc.klc"},
        {"x.doc.kle.klc", false, "x.doc.kle.klc", "x.doc.kle.klc"},
        {"x.kle.doc", false, "x.kle.doc.kle", "x.kle.doc"},
        {"main.c", false, "main.c.kle", "main.c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VeDesInt::IsEncrypted(c.name), c.encrypted);
        EXPECT_EQ(VeDesInt::MakeEncryptedFileName(c.name), c.made);
        EXPECT_EQ(VeDesInt::GetDeCryptedFileName(c.name), c.plain);
    }
}

TEST(LayerNames, PlainNameDropsEveryTrailingSuffix) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b.txt.kle.klc", "/a/b.txt"},
        {"/a/b.txt.KLC", "/a/b.txt"},
        {"/a/b.txt.klc.klc.kle", "/a/b.txt"},
        {"a.klc.doc", "a.klc.doc"},
        {"/a/b.txt", "/a/b.txt"},
        {"/a/.klc", "/a/.klc"},
        {"", ""},
    };
    for (const auto& [name, plain] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CEInterface().CEGetFileName(name), plain);
    }
}
