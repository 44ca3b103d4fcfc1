// A small component with the error protocol of the real controls, for the late-binding tests.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "platform/com/MemberGuard.h"

class ProbeComponent : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DefaultProperty", "Count")
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(QVariant Tag READ Tag WRITE SetTag)

public:
    int Count() const { return count_; }
    void SetCount(int count) {
        if (count < 0)
            fail(380, QStringLiteral("Invalid property value"));
        else
            count_ = count;
    }
    QString Name() const { return QStringLiteral("probe"); }
    QVariant Tag() const { return tag_; }
    void SetTag(const QVariant& tag) { tag_ = tag; }

    Q_INVOKABLE double Scale(int value, double factor) { return value * factor; }
    Q_INVOKABLE QString Join(const QString& a, const QString& b) { return a + b; }
    Q_INVOKABLE void Fail(int number, const QString& description) { fail(number, description); }
    Q_INVOKABLE void Announce(int value) { emit Changed(value, QStringLiteral("announced")); }
    // The indexed property Item(index), of three entries.
    Q_INVOKABLE QString Item(int index) const { return items_.value(index); }
    Q_INVOKABLE void SetItem(int index, const QString& value) {
        if (index < 0 || index >= items_.size())
            fail(381, QStringLiteral("Invalid property array index"));
        else
            items_[index] = value;
    }

    Q_INVOKABLE QVariantMap TakeErrorInfo() { return error_.take(); }

signals:
    void Changed(int value, const QString& why);

private slots:
    // Internal: not part of the component's interface.
    void Reset() { count_ = 0; }

private:
    void fail(int number, const QString& description) { error_.raise(number, description); }

    int count_ = 0;
    QVariant tag_;
    QStringList items_{QString(), QString(), QString()};
    klv::com::ErrorRecord error_{QStringLiteral("Probe")};
};
