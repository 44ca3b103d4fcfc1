// A fixture for the media tests: a temporary folder whose sub-folders a fake volume table
// mounts as media and shares, a scripted prompt, a table of file attributes, and the media
// and database state put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <ostream>

#include "app/common/CurrentDatabase.h"
#include "app/storage/media/MediaFields.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/volumes/FakeVolumeTable.h"
#include "support/CleanState.h"
#include "support/QtPrint.h"

namespace mediatest {

// A scripted prompt that lets a test act while a box is up (the user inserts a medium and
// then presses Retry).
class ActingPrompt : public klv::ScriptedPrompt {
public:
    std::function<void(const klv::MessageRequest&)> whileAsked;
    klv::MsgResult message(const klv::MessageRequest& r) override {
        if (whileAsked) whileAsked(r);
        return ScriptedPrompt::message(r);
    }
};

class MediaTest : public klvtest::CleanState {
protected:
    void SetUp() override {
        CleanState::SetUp();
        ASSERT_TRUE(dir.isValid());
        t = dir.path();
        fake.add("/", klv::DriveType::Fixed);
        klv::volumes::install(&fake);
        klv::Prompt::install(&prompt);
        klv::fso::installAttributes(&attributes);
    }
    void TearDown() override {
        EXPECT_TRUE(prompt.errors().isEmpty()) << prompt.errors().join(" | ").toStdString();
        CleanState::TearDown();
    }

    QString at(const QString& relative) const { return t + "/" + relative; }
    // Makes a folder and mounts it.
    void mount(const QString& relative, klv::DriveType type, const QString& name = QString()) {
        QDir().mkpath(at(relative));
        fake.add(at(relative), type, name);
    }
    void writeFile(const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(at(relative)).absolutePath());
        QFile f(at(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile(const QString& relative) const {
        QFile f(at(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    void label(const QString& folder, const QByteArray& content) { writeFile(folder + "/klv.lbl", content); }

    QTemporaryDir dir;
    QString t;
    klv::FakeVolumeTable fake;
    ActingPrompt prompt;
    klv::FakeFileAttributes attributes;
};

}  // namespace mediatest
