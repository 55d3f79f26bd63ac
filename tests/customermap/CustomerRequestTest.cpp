/*
 * Tests the customer-map code: how QVLocationCustomerManager turns address and mobile lists into a
 * stored nearby-customer count, how QVCommonRequest builds request parameters from a place
 * dictionary, and how getCustomerList posts a form and reports back through a callback. Tests run
 * on the KitTest run loop. After changing settings they call SharedInstances::resetAll, so the
 * next getInstance or shareInstance starts from a fresh object. The Outcome helper records how
 * many times a callback fired and its last arguments, which shows whether a report came exactly
 * once, either at once or after the loop ran.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "customermap/QVCommonRequest.h"
#include "customermap/QVLocationCustomerManager.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/device/Device.h"
#include "kit/net/HttpSession.h"
#include "shell/PXHTTPRequestManager.h"
#include "shell/QVSystemInfo.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

namespace {

using testsupport::LoopbackServer;

class CustomerRequestTest : public testsupport::KitTest {
protected:
    void TearDown() override {
        // Waits for active HTTP transfers to drain so that no late reply reaches a callback whose
        // Outcome, captured by reference, belonged to a finished test.
        loop().runUntil([] { return kit::HttpSession::shared().activeTransfers() == 0; }, 5);
        runUntilIdle();
        KitTest::TearDown();
    }
    void setLocationServices(bool on) {
        settings().set("device.locationServicesEnabled", kit::Value(on));
    }
    // Leaves out the "distance" key when given a null Value, which is how the table builds an
    // entry with a missing distance.
    static kit::Value customer(kit::Value distance) {
        kit::Dictionary entry{{"fullName", "x"}};
        if (!distance.isNull()) entry.set("distance", std::move(distance));
        return kit::Value(entry);
    }

    struct Outcome {
        int calls = 0;
        bool success = false;
        std::optional<kit::Dictionary> result;
    };
    // The callback holds out by reference, so out must outlive any pending request; each call
    // increments calls and overwrites success and result with the latest values.
    QVCustomerListCallback record(Outcome& out) {
        return [&out](bool ok, const std::optional<kit::Dictionary>& result) {
            ++out.calls;
            out.success = ok;
            out.result = result;
        };
    }
};

// The count of customers near the user: -2 in the table means "not stored".
TEST_F(CustomerRequestTest, CountTable) {
    struct Case {
        const char* what;
        bool locationServices;
        kit::Array address;
        kit::Array mobile;
        long expectedNum;  // currentCityCustomerNum afterwards (-2 = untouched)
        bool failureText;
    };
    // These entries probe the 5 km threshold: 5.01 and the string "12.5" count as far, while
    // exactly 5, a missing key, an array value and a non-dictionary entry all count as near.
    const kit::Value far1 = customer(5.01), far2 = customer("12.5"), exactly5 = customer(5),
                     none = customer(kit::Value()), wrongType = customer(kit::Value(kit::Array{1})),
                     notADict = kit::Value("entry");
    // The rows show the rule: the count is stored only when every address entry lies beyond 5, and
    // it is address plus mobile (2 + 3 = 5); any near entry leaves it alone, and two empty lists
    // store -1.
    const std::vector<Case> cases = {
        {"two far, three mobile", true, {far1, far2}, {none, none, none}, 5, false},
        {"one at exactly 5 km", true, {far1, exactly5}, {none}, -2, false},
        {"missing distance counts as near", true, {far1, none}, {}, -2, false},
        {"both empty", true, {}, {}, -1, false},
        {"only mobile", true, {}, {none, none}, 2, false},
        {"distance of a wrong type reads 0", true, {wrongType}, {}, -2, false},
        {"an entry that is no dictionary reads 0", true, {notADict}, {}, -2, false},
        {"location services off", false, {far1}, {none}, -2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets before each row so no manager state from the previous row, such as
        // displayContent, carries over.
        kit::SharedInstances::resetAll();
        setLocationServices(c.locationServices);
        // Seeding -2 makes an untouched count visible, because no row that writes a value stores
        // -2.
        QVSystemInfo::getInstance()->setCurrentCityCustomerNum(-2);
        auto manager = QVLocationCustomerManager::shareInstance();
        manager->calculateCustomerAddressCount(c.address, c.mobile);
        EXPECT_EQ(QVSystemInfo::getInstance()->currentCityCustomerNum(), c.expectedNum);
        if (c.failureText) {
            EXPECT_EQ(manager->displayContent(), std::optional<std::string>("获取位置失败"));
        } else {
            EXPECT_FALSE(manager->displayContent());
        }
    }
    // nil arrays count as empty.
    setLocationServices(true);
    // With location services on again, two nil lists behave like the "both empty" row.
    QVLocationCustomerManager::shareInstance()->calculateCustomerAddressCount(std::nullopt, std::nullopt);
    EXPECT_EQ(QVSystemInfo::getInstance()->currentCityCustomerNum(), -1);
}

TEST_F(CustomerRequestTest, ManagerLeftovers) {
    auto manager = QVLocationCustomerManager::shareInstance();
    EXPECT_EQ(manager, QVLocationCustomerManager::shareInstance());
    // A one-element array gives back an empty array, while empty or nil input gives nil.
    EXPECT_EQ(manager->checkCustomerIsExist(kit::Array{1}), std::optional<kit::Array>(kit::Array{}));
    EXPECT_FALSE(manager->checkCustomerIsExist(kit::Array{}));
    EXPECT_FALSE(manager->checkCustomerIsExist(std::nullopt));
    // Called only to check that it leaves customerID at 0 and lastIndexPath unset.
    manager->getLocationCustomerNum();
    EXPECT_EQ(manager->customerID(), 0);
    EXPECT_FALSE(manager->lastIndexPath());
}

TEST_F(CustomerRequestTest, ParametersFromThePlace) {
    struct Case {
        const char* what;
        std::optional<kit::Dictionary> place;
        std::optional<std::string> city;  // nil: no request
    };
    // A non-empty string "City" takes priority; otherwise "city" is used with 市辖区 removed, so
    // "北京市市辖区" becomes "北京市". An empty result, a missing or non-string city, or a nil place gives
    // no parameters.
    const std::vector<Case> cases = {
        {"City wins", kit::Dictionary{{"City", "杭州市"}, {"city", "x"}}, "杭州市"},
        {"empty City falls back, 市辖区 removed", kit::Dictionary{{"City", ""}, {"city", "北京市市辖区"}},
         "北京市"},
        {"City of another type falls back", kit::Dictionary{{"City", 3}, {"city", "上海市"}}, "上海市"},
        {"only 市辖区", kit::Dictionary{{"city", "市辖区"}}, std::nullopt},
        {"no city", kit::Dictionary{{"latitude", "30"}}, std::nullopt},
        {"city of another type", kit::Dictionary{{"city", kit::Array{}}}, std::nullopt},
        {"nil place", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = QVCommonRequest::customerListParameters(c.place);
        ASSERT_EQ(p.has_value(), c.city.has_value());
        if (p) {
            // Only the city is compared here; the coordinates are checked in the posting test
            // below.
            EXPECT_EQ(*p->find("city"), kit::Value(*c.city));
        }
    }
}

TEST_F(CustomerRequestTest, PostsTheFormAndHandsBackTheResult) {
    LoopbackServer server;
    server.reply("POST", QVCommonRequest::kCustomerListPath,
                 LoopbackServer::json(R"({"result":{"address":[{"cSid":1}],"mobile":[],)"
                                      R"("location":{"lat":30.25,"lng":120.16}}})"));
    // Set before resetAll so the recreated request singleton uses the loopback server.
    settings().set("server.base", kit::Value(server.baseURL() + "/"));
    kit::SharedInstances::resetAll();

    Outcome out;
    kit::Dictionary place{{"City", "杭州市市辖区"}, {"latitude", "30.274151"}, {"longitude", 120.155151}};
    QVCommonRequest::getInstance()->getCustomerList(place, record(out));
    // Zero calls right after the request is sent shows the callback is never invoked synchronously
    // once a request goes out.
    EXPECT_EQ(out.calls, 0);  // the reply comes on the run loop
    loop().runUntil([&] { return out.calls > 0; }, 5);
    runUntilIdle();
    ASSERT_EQ(out.calls, 1);
    EXPECT_TRUE(out.success);
    ASSERT_TRUE(out.result);
    EXPECT_TRUE(out.result->find("address")->isArray());
    // The callback receives the reply's "result" dictionary, not the whole body.
    EXPECT_EQ(*out.result->find("location")->get("lat"), kit::Value(30.25));

    ASSERT_EQ(server.requestCount(), 1u);
    auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    // The coordinates travel as single-precision numbers in their shortest form.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"city", "杭州市"}, {"lat", "30.27415"}, {"lng", "120.15515"}};
    // Latitude arrives as the string "30.274151" and longitude as a number, yet both are sent the
    // same way: 30.274151 becomes 30.27415 and 120.155151 becomes 120.15515. Items go in the order
    // city, lat, lng.
    EXPECT_EQ(request.formItems(), expected);
}

TEST_F(CustomerRequestTest, EveryFailureAnswersNoAndNilOnce) {
    // Each request gets the next of these replies.
    const std::vector<testsupport::Reply> replies = {
        LoopbackServer::json(R"({"error":1})", 500),
        LoopbackServer::json(R"({"result":[1]})"),
        LoopbackServer::json(R"({"list":{}})"),
        LoopbackServer::text("<html/>", "text/html"),
        LoopbackServer::json("{"),
    };
    LoopbackServer server;
    // Atomic because the handler may run on the server's thread.
    std::atomic<std::size_t> next{0};
    server.on("POST", QVCommonRequest::kCustomerListPath,
              [&](const testsupport::RecordedRequest&) { return replies[next++ % replies.size()]; });
    settings().set("server.base", kit::Value(server.baseURL() + "/"));
    kit::SharedInstances::resetAll();
    for (std::size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(i);
        Outcome out;
        QVCommonRequest::getInstance()->getCustomerList(kit::Dictionary{{"City", "北京市"}}, record(out));
        loop().runUntil([&] { return out.calls > 0; }, 5);
        runUntilIdle();
        advance(120);
        // Exactly one call, even after the clock is advanced, shows that a failure is never
        // reported twice.
        EXPECT_EQ(out.calls, 1);
        EXPECT_FALSE(out.success);
        EXPECT_FALSE(out.result);
    }
    // One request per round shows that no failure caused a retry.
    EXPECT_EQ(server.requestCount(), replies.size());

    // No server listening.
    settings().set("server.base", kit::Value("http://127.0.0.1:1/"));
    kit::SharedInstances::resetAll();
    Outcome refused;
    QVCommonRequest::getInstance()->getCustomerList(kit::Dictionary{{"City", "北京市"}}, record(refused));
    loop().runUntil([&] { return refused.calls > 0; }, 5);
    runUntilIdle();
    EXPECT_EQ(refused.calls, 1);
    EXPECT_FALSE(refused.success);
}

TEST_F(CustomerRequestTest, WithoutCityOrServerTheCallbackComesAtOnce) {
    Outcome noCity;
    // An empty city gives no parameters, so failure is reported synchronously and no request is
    // made.
    QVCommonRequest::getInstance()->getCustomerList(kit::Dictionary{{"city", ""}}, record(noCity));
    EXPECT_EQ(noCity.calls, 1);
    EXPECT_FALSE(noCity.success);

    Outcome noServer;  // server.base is not set
    QVCommonRequest::getInstance()->getCustomerList(kit::Dictionary{{"city", "北京市"}}, record(noServer));
    EXPECT_EQ(noServer.calls, 1);
    EXPECT_FALSE(noServer.success);
    EXPECT_FALSE(noServer.result);
    // Running the loop after the immediate failure checks that no second, late callback follows.
    runUntilIdle();
    EXPECT_EQ(noServer.calls, 1);
}

}  // namespace
