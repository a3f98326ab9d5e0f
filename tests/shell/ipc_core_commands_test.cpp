/*
 * Tests the resource table behind the resources plug-in, and reading arguments from a binary
 * request.
 */
#include <gtest/gtest.h>

#include "ipc_fixture.hpp"

namespace {

using namespace ipc_test;

struct Update final : trellis::Resource {};
struct Other final : trellis::Resource {};

using ResourcesTest = IpcTest;

TEST_F(ResourcesTest, ClosingAHandleFreesItOnce) {
    auto update = std::make_shared<Update>();
    auto rid = app().resources().add(update);
    EXPECT_EQ(app().resources().get<Update>(rid), update);
    // get is typed: the same id asked for as another Resource type gives null.
    EXPECT_EQ(app().resources().get<Other>(rid), nullptr);
    EXPECT_NE(app().resources().add(std::make_shared<Other>()), rid);

    EXPECT_EQ(answer_of(*send({"plugin:resources|close", {{"rid", rid}}})).payload, nullptr);
    EXPECT_EQ(app().resources().get<Update>(rid), nullptr);
    // After close the table no longer shares the object, so the test's pointer is its only owner.
    EXPECT_EQ(update.use_count(), 1);

    // A second close of the same id is refused, since the id no longer names a resource.
    auto [resolved, error] = answer_of(*send({"plugin:resources|close", {{"rid", rid}}}));
    EXPECT_FALSE(resolved);
    EXPECT_EQ(error, "invalid argument `rid` of command `plugin:resources|close`: no resource has the id " +
                         std::to_string(rid));
}

TEST_F(ResourcesTest, ArgumentsOfABinaryRequestCannotBeTaken) {
    trellis::InvokeRequest request{.command = "secret_get", .body = trellis::Binary{1, 2}};
    // Arguments refuses any named JSON argument when the body is binary, naming the argument and
    // the command.
    auto name = trellis::Arguments(request).text("name");
    ASSERT_FALSE(name);
    EXPECT_EQ(name.error().message,
              "invalid argument `name` of command `secret_get`: the arguments are a binary payload, not JSON");
}

}  // namespace
