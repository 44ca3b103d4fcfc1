// The error protocol of a control's members: the error the last failed member left for the
// late-binding client to take, and the guard the members run in.
#pragma once

// Header-only: the control libraries link no part of the program, yet must agree with the
// late-binding layer on how an error is handed over.

#include <QString>
#include <QVariantMap>

#include <exception>
#include <new>
#include <utility>

#include "platform/error/NumberedError.h"

namespace klv::com {

// The keys of the map a control's TakeErrorInfo() returns.
inline const QString kErrorInfoNumber = QStringLiteral("Number");
inline const QString kErrorInfoDescription = QStringLiteral("Description");
inline const QString kErrorInfoSource = QStringLiteral("Source");

// The error of the last member that failed; the late-binding layer takes it after every
// call, through the control's TakeErrorInfo(), and raises it as a ComError.
class ErrorRecord {
public:
    explicit ErrorRecord(QString source) : source_(std::move(source)) {}

    void raise(int number, const QString& description) {
        number_ = number;
        description_ = description;
    }
    void clear() {
        number_ = 0;
        description_.clear();
    }
    // {"Number", "Description", "Source"}, or empty when no member failed; clears the record.
    QVariantMap take() {
        QVariantMap info;
        if (number_ != 0) {
            info.insert(kErrorInfoNumber, number_);
            info.insert(kErrorInfoDescription, description_);
            info.insert(kErrorInfoSource, source_);
        }
        clear();
        return info;
    }

private:
    QString source_;
    int number_ = 0;
    QString description_;
};

// What a control answers, in its own numbers, for what is not a numbered error of its own.
struct GuardNumbers {
    int busy = 0;  // a member called while an operation runs client code
    const char* busyMessage = "";
    int other = 0;        // any other exception, described by its what()
    int outOfMemory = 0;  // 0: out of memory counts as any other exception
    const char* outOfMemoryMessage = "";
};

// Every member enters it, which clears the last error. Members whose body may throw run in
// guarded(): a numbered error is recorded with its own number, anything else with the
// control's; nothing reaches the client's event loop. operation() is guarded() for a member
// that runs client code (Status events, the host's pump): until it returns, every member
// entered is refused as busy.
class MemberGuard {
public:
    MemberGuard(QString source, GuardNumbers numbers) : record_(std::move(source)), numbers_(numbers) {}

    // False, with the busy error recorded, while an operation runs.
    bool enter() {
        record_.clear();
        if (!busy_) return true;
        raise(numbers_.busy, QString::fromUtf8(numbers_.busyMessage));
        return false;
    }
    void raise(int number, const QString& description) { record_.raise(number, description); }
    QVariantMap take() { return record_.take(); }

    template <typename F>
    auto guarded(F&& body, decltype(body()) failed) -> decltype(body()) {
        if (!enter()) return failed;
        try {
            return body();
        } catch (const klv::NumberedError& e) {
            raise(e.number(), e.description());
        } catch (const std::bad_alloc& e) {
            if (numbers_.outOfMemory != 0)
                raise(numbers_.outOfMemory, QString::fromUtf8(numbers_.outOfMemoryMessage));
            else
                raise(numbers_.other, QString::fromLocal8Bit(e.what()));
        } catch (const std::exception& e) {
            raise(numbers_.other, QString::fromLocal8Bit(e.what()));
        }
        return failed;
    }

    template <typename F>
    auto operation(F&& body, decltype(body()) failed) -> decltype(body()) {
        return guarded(
            [&] {
                busy_ = true;
                struct Clear {
                    bool& flag;
                    ~Clear() { flag = false; }
                } clear{busy_};
                return body();
            },
            failed);
    }

private:
    ErrorRecord record_;
    GuardNumbers numbers_;
    bool busy_ = false;
};

}  // namespace klv::com
