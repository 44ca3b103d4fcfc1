// A private folder for a test's files, each written and read whole.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace klvtest {

// Mixed into a fixture, whose SetUp checks dir_.isValid().
class ScratchFiles {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString write(const QString& name, const QByteArray& data) const { return WriteTo(path(name), data); }
    static QString WriteTo(const QString& file, const QByteArray& data) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
        f.write(data);
        return file;
    }
    // The bytes of the file, or "<missing>" when it cannot be read.
    static QByteArray Read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir_;
};

}  // namespace klvtest
