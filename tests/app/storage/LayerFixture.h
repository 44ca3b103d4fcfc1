// What the tests of stored-file layers share: a private folder, scripted prompts, a table of
// file attributes (tests run as root), and the real components created by ProgID.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <functional>

#include "app/storage/layers/VeDesInt.h"
#include "app/storage/layers/ZlibInt.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "support/CleanState.h"
#include "support/QtPrint.h"
#include "support/RaisedError.h"
#include "support/ScratchFiles.h"

namespace klvtest {

class LayerFixture : public CleanState, protected ScratchFiles {
protected:
    void SetUp() override {
        CleanState::SetUp();
        ASSERT_TRUE(dir_.isValid());
        klv::Prompt::install(&prompt_);
        klv::fso::installAttributes(&attributes_);
        // The private folder is shared by every process of the user: what stands there under this
        // process's id was left by an ended process that had the same id, not by this test, and
        // may be a folder as well as a file.
        QDir own(klv::fso::PrivateTempFolder());
        for (const QString& name : OwnPrivateTemporaries()) {
            if (!own.remove(name)) QDir(own.filePath(name)).removeRecursively();
        }
    }
    void TearDown() override {
        EXPECT_EQ(prompt_.verify(), QString());
        CleanState::TearDown();
    }

    // The key the tests' layered files are encrypted under.
    static inline const QString kKey = QStringLiteral("password1");

    // The file given the layers of `suffixes` (".klc.kle": compressed, then encrypted) by the
    // real components under kKey, each layer file taking the place of the one before; returns
    // the name it ends up with.
    static QString AddLayers(QString file, const QString& suffixes) {
        for (const QString& s : suffixes.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
            QString key = kKey;
            const QString next = file + QLatin1Char('.') + s;
            if (s == QLatin1String("klc"))
                EXPECT_TRUE(klv::ZlibInt().Compress(file, next));
            else
                EXPECT_TRUE(klv::VeDesInt().Encrypt(file, next, key));
            QFile::remove(file);
            file = next;
        }
        return file;
    }

    // The files of the folder (of the test's folder when empty), hidden ones included, by name.
    QStringList entries(const QString& folder = QString()) const {
        return QDir(folder.isEmpty() ? dir_.path() : folder)
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // What this process has in the private temporary folder: its private copies and
    // intermediates, none of which a finished operation leaves.
    static QStringList OwnPrivateTemporaries() {
        return QDir(klv::fso::PrivateTempFolder())
            .entryList({QStringLiteral(".klv-%1-*").arg(::getpid())}, QDir::AllEntries | QDir::Hidden);
    }

    static QByteArray Document(int size = 50000) {
        QByteArray data;
        data.reserve(size);
        for (int i = 0; data.size() < size; ++i)
            data += "Paragraph " + QByteArray::number(i) + " of a stored document, with some text.\n";
        return data.left(size);
    }

    // The number of the numbered error that fn raises, or 0.
    static int ErrorOf(const std::function<void()>& fn) { return NumberRaised<klv::NumberedError>(fn); }

    // Every key prompt the test saw, in order (their titles).
    QStringList keyPrompts() const {
        QStringList titles;
        for (const auto& q : prompt_.questions())
            if (q.kind == klv::PromptKind::Secret) titles << q.caption;
        return titles;
    }

    klv::ScriptedPrompt prompt_;
    klv::FakeFileAttributes attributes_;
};

}  // namespace klvtest
