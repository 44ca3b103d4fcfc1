// What the tests of stored-file layers share: a private folder, scripted prompts, a table of
// file attributes (tests run as root), and the real components created by ProgID.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include "platform/fso/Fso.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "support/QtPrint.h"

namespace klvtest {

class LayerFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    void TearDown() override { EXPECT_EQ(prompt_.verify(), QString()); }

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString write(const QString& name, const QByteArray& data) const { return WriteTo(path(name), data); }
    static QString WriteTo(const QString& file, const QByteArray& data) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
        f.write(data);
        return file;
    }
    static QByteArray Read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The files of the folder (of the test's folder when empty), hidden ones included, by name.
    QStringList entries(const QString& folder = QString()) const {
        return QDir(folder.isEmpty() ? dir_.path() : folder)
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    static QByteArray Document(int size = 50000) {
        QByteArray data;
        data.reserve(size);
        for (int i = 0; data.size() < size; ++i)
            data += "Paragraph " + QByteArray::number(i) + " of a stored document, with some text.\n";
        return data.left(size);
    }

    // The number of the numbered error that fn raises, or 0.
    static int ErrorOf(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const klv::NumberedError& e) {
            return e.number();
        }
        return 0;
    }

    // Every key prompt the test saw, in order (their titles).
    QStringList keyPrompts() const {
        QStringList titles;
        for (const auto& q : prompt_.questions())
            if (q.kind == klv::PromptKind::Secret) titles << q.caption;
        return titles;
    }

    QTemporaryDir dir_;
    klv::ScriptedPrompt prompt_;
    klv::ScopedPrompt usePrompt_{prompt_};
    klv::FakeFileAttributes attributes_;
    klv::fso::ScopedAttributes useAttributes_{attributes_};
};

}  // namespace klvtest
