// An auto-move started while another runs first ends the running one (event
// 33 with 0, 0, 0). A handler of that event that removes the own avatar or
// the map ends the start there: no event 33 (1, x, y) follows, nothing walks.

#include <string>

#include "gamescenefixture.h"

using namespace worldtest;

namespace {

class AutoMoveRestartTest : public RemovalSceneTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(AutoMoveRestartTest, AHandlerThatRemovesAtTheEndOfTheRunningOneStopsTheStart)
{
    const Removal removal = GetParam();
    addOwnRole();
    own()->startAutoMoveToPos(10, 5, 0);
    ASSERT_TRUE(own()->isAutoMoving());
    defineRemover(removal, OWN_ROLE);
    run("function event33(a, b, c) record_script_call('event33', a, b, c) if a == 0 then remove_it() end end");
    scriptRecord().calls.clear();
    const int sent = clientAttr(NetClient::CLIENT_SENT_SEQUENCE);

    own()->startAutoMoveToPos(12, 7, 0);
    play(1.0f);

    EXPECT_EQ(1.0, globalNumber("removals"));
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 0, 0}}), numbersOf(33));
    EXPECT_EQ(sent, clientAttr(NetClient::CLIENT_SENT_SEQUENCE)) << "no step was asked of the server";
    expectRemovedAndFramesGoOn(removal, OWN_ROLE);
}

INSTANTIATE_TEST_SUITE_P(Removals, AutoMoveRestartTest,
                         ::testing::Values(Removal::Object, Removal::AllGhosts, Removal::Map),
                         [](const ::testing::TestParamInfo<Removal>& info) { return removalName(info.param); });

} // namespace
