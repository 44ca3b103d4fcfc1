// The fixture every test of the cipher control derives from.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <vector>

#include "platform/com/ComEventSink.h"
#include "platform/com/ComFactory.h"
#include "support/QtPrint.h"
#include "support/RaisedError.h"

// The control as the program sees it: created by ProgID, reached by name, plus a
// private folder for files and a record of the Status events.
class CipherFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ctrl_ = klv::com::CreateObject(QStringLiteral("VEDES.VeDesCtrl.1"));
        klv::com::ConnectEvent(ctrl_.get(), "Status", [this](const QVariantList& args) {
            status_.push_back(args.value(0).toInt());
        });
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    QString write(const QString& name, const QByteArray& data) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    }

    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void setKey(const QString& key) { ctrl_.Set("DesKey", key); }

    qlonglong encrypt(const QString& in, const QString& out) { return transform("EncryptFile", in, out); }
    qlonglong decrypt(const QString& in, const QString& out) { return transform("DecryptFile", in, out); }

    qlonglong transform(const char* method, const QString& in, const QString& out) {
        ctrl_.Set("InFile", in);
        ctrl_.Set("OutFile", out);
        return ctrl_.Call(method).toLongLong();
    }

    static QByteArray pattern(int size) {
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = static_cast<char>((static_cast<unsigned>(i) * 131u + 7u) % 251u);
        return data;
    }

    QTemporaryDir dir_;
    klv::com::ComObject ctrl_;
    std::vector<int> status_;
};
