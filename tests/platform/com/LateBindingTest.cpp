// Late binding: members by name, argument conversion, and the errors a caller sees.
#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

#include "ProbeComponent.h"
#include "platform/com/ComError.h"
#include "platform/com/ComFactory.h"
#include "platform/com/LateBinding.h"
#include "support/RaisedError.h"

namespace {

using namespace klv::com;

using klvtest::ErrorOf;

TEST(LateBinding, MembersAreFoundWithoutCaseAndArgumentsConverted) {
    ProbeComponent probe;
    EXPECT_DOUBLE_EQ(Call(&probe, "scale", {QStringLiteral("3"), 2}).toDouble(), 6.0);
    EXPECT_EQ(Call(&probe, "JOIN", {1, QStringLiteral("x")}).toString(), QStringLiteral("1x"));
    SetProperty(&probe, "count", QStringLiteral("7"));
    EXPECT_EQ(GetProperty(&probe, "COUNT").toInt(), 7);
    EXPECT_EQ(GetProperty(&probe, "Name").toString(), QStringLiteral("probe"));
    EXPECT_FALSE(Call(&probe, "Announce", {1}).isValid());  // no result
}

TEST(LateBinding, AVariantMemberTakesTheValueAsItComes) {
    ProbeComponent probe;
    for (const QVariant& value :
         {QVariant(QStringLiteral("text")), QVariant(42), QVariant(2.5), QVariant()}) {
        SetProperty(&probe, "Tag", value);
        EXPECT_EQ(GetProperty(&probe, "tag"), value);
    }
}

TEST(LateBinding, TheDefaultMemberStandsForTheObject) {
    ProbeComponent probe;
    SetDefault(&probe, QStringLiteral("5"));
    EXPECT_EQ(GetDefault(&probe).toInt(), 5);
    EXPECT_EQ(probe.Count(), 5);
    // The component's own refusal comes through the default member too.
    EXPECT_EQ(ErrorOf([&] { SetDefault(&probe, -1); }), 380);
    QObject plain;
    EXPECT_EQ(ErrorOf([&] { GetDefault(&plain); }), 438);
    EXPECT_EQ(ErrorOf([&] { SetDefault(nullptr, 1); }), 91);
}

TEST(LateBinding, MisuseGivesTheStandardErrors) {
    ProbeComponent probe;
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"unknown method", [&] { Call(&probe, "NoSuchMethod"); }},
        {"unknown property read", [&] { GetProperty(&probe, "NoSuchProperty"); }},
        {"unknown property write", [&] { SetProperty(&probe, "NoSuchProperty", 1); }},
        {"read-only property write", [&] { SetProperty(&probe, "Name", QStringLiteral("x")); }},
        {"QObject's own members are not the component's", [&] { GetProperty(&probe, "objectName"); }},
        {"private slots are not members", [&] { Call(&probe, "Reset"); }},
        {"signals are not methods",
         [&] {
             Call(&probe, "Changed", {1, QStringLiteral("x")});
         }},
    };
    for (const auto& [label, fn] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(ErrorOf(fn), 438);
    }
    EXPECT_TRUE(probe.dynamicPropertyNames().isEmpty()) << "a write by name must not invent a property";
    EXPECT_EQ(ErrorOf([&] { Call(&probe, "Scale", {1}); }), 450);
    EXPECT_EQ(ErrorOf([&] { Call(&probe, "Scale", {QStringList{QStringLiteral("a")}, 1.0}); }), 13);
    EXPECT_EQ(ErrorOf([&] { SetProperty(&probe, "Count", QVariantMap{}); }), 13);
    EXPECT_EQ(ErrorOf([&] { Call(nullptr, "Scale", {1, 2.0}); }), 91);
}

TEST(LateBinding, IndexedPropertiesAreAssignedByName) {
    ProbeComponent probe;
    SetProperty(&probe, "item", {2}, QStringLiteral("two"));
    SetProperty(&probe, "ITEM", {QStringLiteral("0")}, 7);  // index and value converted
    EXPECT_EQ(Call(&probe, "Item", {2}).toString(), QStringLiteral("two"));
    EXPECT_EQ(Call(&probe, "Item", {0}).toString(), QStringLiteral("7"));
    // Without an index it is a plain property.
    SetProperty(&probe, "Count", {}, 4);
    EXPECT_EQ(GetProperty(&probe, "Count").toInt(), 4);

    const std::vector<std::pair<const char*, std::pair<int, std::function<void()>>>> cases = {
        {"index outside", {381, [&] { SetProperty(&probe, "Item", {3}, QStringLiteral("x")); }}},
        {"no such indexed property", {438, [&] { SetProperty(&probe, "Nothing", {1}, 1); }}},
        {"a plain property given an index", {438, [&] { SetProperty(&probe, "Count", {1}, 1); }}},
        {"a read-only member given an index", {438, [&] { SetProperty(&probe, "Join", {1}, 1); }}},
        {"too many indices",
         {450,
          [&] {
              SetProperty(&probe, "Item", {1, 2}, QStringLiteral("x"));
          }}},
        {"an index that is no number", {13, [&] { SetProperty(&probe, "Item", {QStringList{}}, 1); }}},
        {"no object", {91, [&] { SetProperty(nullptr, "Item", {1}, 1); }}},
    };
    for (const auto& [label, expected] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(ErrorOf(expected.second), expected.first);
    }
    EXPECT_EQ(Call(&probe, "Item", {1}).toString(), QString());
    EXPECT_TRUE(probe.dynamicPropertyNames().isEmpty());
}

TEST(LateBinding, ComponentErrorsReachTheCallerOnce) {
    ProbeComponent probe;
    try {
        Call(&probe, "Fail", {600, QStringLiteral("Could not allocate storage for decryption buffer!")});
        FAIL() << "no error raised";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), 600);
        EXPECT_EQ(e.description(), QStringLiteral("Could not allocate storage for decryption buffer!"));
        EXPECT_EQ(e.source(), QStringLiteral("Probe"));
        EXPECT_NE(std::string(e.what()).find("600"), std::string::npos);
    }
    EXPECT_EQ(ErrorOf([&] { SetProperty(&probe, "Count", -1); }), 380);
    EXPECT_EQ(GetProperty(&probe, "Count").toInt(), 0);
    EXPECT_EQ(ErrorOf([&] {
                  Call(&probe, "Scale", {1, 2.0});
              }),
              0)
        << "an error is raised once, then cleared";
}

TEST(LateBinding, TheCipherControlRejectsUnknownMembers) {
    ComObject ctrl = CreateObject(QStringLiteral("VEDES.VeDesCtrl.1"));
    EXPECT_EQ(ErrorOf([&] { ctrl.Call("DecryptEverything"); }), 438);
    EXPECT_EQ(ErrorOf([&] { ctrl.Set("Password", QStringLiteral("x")); }), 438);
    EXPECT_EQ(ErrorOf([&] { ctrl.Call("EncryptFile", {1}); }), 450);
    EXPECT_EQ(ErrorOf([&] { ctrl.Call("Buf", {QStringLiteral("not a number")}); }), 13);
}

}  // namespace
