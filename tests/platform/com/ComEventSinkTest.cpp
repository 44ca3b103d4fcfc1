// Events by name: arguments delivered, unknown events refused, sinks go with their component.
#include <gtest/gtest.h>

#include <memory>

#include "ProbeComponent.h"
#include "platform/com/ComError.h"
#include "platform/com/ComEventSink.h"
#include "platform/com/LateBinding.h"

namespace {

using namespace klv::com;

TEST(ComEventSink, DeliversTheEventsArguments) {
    ProbeComponent probe;
    std::vector<QVariantList> seen;
    ConnectEvent(&probe, "changed", [&](const QVariantList& args) { seen.push_back(args); });
    Call(&probe, "Announce", {5});
    Call(&probe, "Announce", {6});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (QVariantList{5, QStringLiteral("announced")}));
    EXPECT_EQ(seen[1].value(0).toInt(), 6);
}

TEST(ComEventSink, UnknownEventsAreRefused) {
    ProbeComponent probe;
    for (const char* name : {"NoSuchEvent", "Announce", "Count"}) {
        SCOPED_TRACE(name);
        try {
            ConnectEvent(&probe, name, [](const QVariantList&) {});
            ADD_FAILURE() << "connected";
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), 438);
        }
    }
    EXPECT_TRUE(probe.children().isEmpty());
}

TEST(ComEventSink, SinkAndHandlerGoWithTheComponent) {
    auto token = std::make_shared<int>(0);
    auto probe = std::make_unique<ProbeComponent>();
    ConnectEvent(probe.get(), "Changed", [token](const QVariantList&) { ++*token; });
    Call(probe.get(), "Announce", {1});
    EXPECT_EQ(*token, 1);
    EXPECT_EQ(token.use_count(), 2);
    probe.reset();
    EXPECT_EQ(token.use_count(), 1);
}

TEST(ComEventSink, PumpHookNeedsAComponentThatOffersIt) {
    ProbeComponent probe;
    EXPECT_FALSE(InstallPumpHook(&probe, [] {}));
    EXPECT_FALSE(InstallPumpHook(nullptr, [] {}));
}

}  // namespace
